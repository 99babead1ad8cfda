/*
 * Loads the firmware and then one of two FPGA images, depending on whether a trigger is in use. A
 * tag is announced before the image data and read back afterwards, which lets a later start
 * recognise an image the unit already holds. The FPGA functions return 0 after a load and 1 when
 * the load was skipped; LoadMeridianB2Images treats negative results as failure and throws.
 */
#include "hw/meridian/MeridianB2Loading.h"

#include "hw/common/CPnpException.h"
#include "hw/common/LoadFirmware.h"
#include "hw/meridian/MeridianDeviceB2.h"
#include "hw/trigger/TriggerEncoding.h"

#include <algorithm>
#include <stdexcept>

namespace {

constexpr FirmwareIdentity MeridianB2Firmware{14166, 528};

} // namespace

std::int32_t LoadMeridianB2Firmware(MeridianDeviceB2& device) {
    return LoadFirmware(device, firmware::MeridianB2Firmware(), MeridianB2Firmware,
                        [&device] { return device.ReadFirmwareIdentity(); });
}

std::int32_t LoadTaggedFpga(MeridianDeviceB2& device, const std::uint8_t* image, std::size_t length,
                            std::uint32_t tag, bool forced) {
    if (!forced) {
        std::uint32_t held = 0;
        try {
            held = device.ReadFpgaTag();
        } catch (const CPnpException&) {
            // An unreadable tag counts as 0, so any nonzero requested tag leads to a full load.
            held = 0;
        }
        if (held == tag) {
            return 1;
        }
    }
    try {
        device.AnnounceFpgaTag(tag);
        for (std::size_t offset = 0; offset < length; offset += MeridianDeviceB2::FpgaChunkLength) {
            device.WriteFpgaChunk(image + offset,
                                  std::min(MeridianDeviceB2::FpgaChunkLength, length - offset));
        }
        return device.ReadFpgaTag() == tag ? 0 : FpgaTagMismatch;
    } catch (const CPnpException& e) {
        return e.Result();
    }
}

std::int32_t LoadMeridianB2Fpga(MeridianDeviceB2& device, bool triggerInUse) {
    if (triggerInUse) {
        const auto image = firmware::MeridianB2FpgaTrigger();
        // Forced: the trigger image is sent at every start, even when the unit already reports its
        // tag. The standard image below is sent only when the tag differs.
        return LoadTaggedFpga(device, image.data(), image.size(), MeridianB2TriggerFpgaTag, true);
    }
    const auto image = firmware::MeridianB2FpgaStandard();
    return LoadTaggedFpga(device, image.data(), image.size(), MeridianB2StandardFpgaTag, false);
}

void LoadMeridianB2Images(MeridianDeviceB2& device) {
    // Only failure matters here; whether the FPGA needs loading is decided by its tag, not by the
    // firmware result.
    if (LoadMeridianB2Firmware(device) < 0) {
        throw std::runtime_error("Failed to program Firmware.");
    }
    if (LoadMeridianB2Fpga(device, IsTriggerInUse(CurrentTriggerConfiguration)) < 0) {
        throw std::runtime_error("Failed to program Field Programmable Gate Array.");
    }
}
