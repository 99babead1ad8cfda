/*
 * Sends a trigger record to a device. The record is encoded once, and the family decides the
 * request number and how often the same payload goes out. Loading a file fills a fresh record and
 * then takes the same write path.
 */
#include "hw/trigger/TriggerWrite.h"

#include "hw/common/CPnpException.h"
#include "hw/trigger/TriggerConfigurationFile.h"
#include "hw/trigger/TriggerEncoding.h"

#include <vector>

namespace {

struct TriggerTransfer {
    std::uint8_t request;
    int times;
};

TriggerTransfer TransferOf(TriggerFamily family) {
    switch (family) {
    case TriggerFamily::MeridianB2:
        return {9, 2};
    case TriggerFamily::MeridianB6:
        return {50, 1};
    }
    return {0, 0};
}

} // namespace

std::int32_t WriteTriggerConfiguration(DeviceChannel& control, TriggerFamily family,
                                       const TriggerConfiguration& record) {
    const std::vector<std::uint8_t> payload = EncodeTriggerConfiguration(record);
    const TriggerTransfer transfer = TransferOf(family);
    // Encoding stays outside the try block, and only CPnpException becomes a return code; other
    // exceptions reach the caller.
    try {
        for (int i = 0; i < transfer.times; ++i) {
            control.ControlOut(transfer.request, 0, 0, payload.data(), payload.size());
        }
    } catch (const CPnpException& failure) {
        return failure.GetErrorCode();
    }
    return 0;
}

std::int32_t LoadTriggerFile(DeviceChannel& control, TriggerFamily family, const wchar_t* path) {
    TriggerConfiguration record{};
    // Has to come before the load, so that items the file does not set keep their defaults.
    ResetTriggerConfiguration(record);
    LoadTriggerConfigurationFile(path, record);
    return WriteTriggerConfiguration(control, family, record);
}
