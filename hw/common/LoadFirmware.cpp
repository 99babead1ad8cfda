/*
 * Loads controller firmware over the control channel, using the identity words read before and
 * after to decide whether a load is needed and whether it worked.
 */
#include "hw/common/LoadFirmware.h"

#include "hw/common/CPnpException.h"
#include "hw/common/FamilyDevice.h"

std::int32_t LoadFirmware(FamilyDevice& device, std::span<const firmware::FirmwareRecord> records,
                          FirmwareIdentity expected,
                          const std::function<FirmwareIdentity()>& readIdentity) {
    if (readIdentity() == expected) {
        return 1;
    }
    DeviceChannel& control = device.Control();
    std::int32_t result = 0;
    try {
        const std::uint8_t hold = 0x01;
        // The CPU must stop before the first record is written, or it would run code that is being
        // overwritten.
        control.ControlOut(LoaderRequest, CpuControlRegister, 0, &hold, 1);
        for (const firmware::FirmwareRecord& record : records) {
            control.ControlOut(LoaderRequest, record.Address(), 0, record.data, sizeof record.data);
        }
    } catch (const CPnpException& e) {
        // The CPU stays held in reset; the identity check below then fails.
        result = e.Result();
    }
    // The CPU is released only after every record went through, so a partly written image is not
    // started.
    if (result == 0) {
        try {
            const std::uint8_t run = 0x00;
            control.ControlOut(LoaderRequest, CpuControlRegister, 0, &run, 1);
        } catch (const CPnpException&) {
            // A failed release shows up in the identity check.
        }
    }
    if (readIdentity() == expected) {
        return result;
    }
    return FirmwareNotIdentified;
}
