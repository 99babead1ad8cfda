/*
 * Reads a unit's identity through a temporary handle of its own, independent of any DeviceChannel.
 * The device descriptor comes first because it holds the indices needed to request the strings.
 */
#include "hw/common/QueryDeviceInfo.h"

#include "hw/common/DriverRequestCodes.h"
#include "hw/common/GetStringDescriptor.h"
#include "hw/common/PresenceTest.h"
#include "platform/DeviceFile.h"

#include <cstdint>

namespace {

constexpr std::uint32_t DeviceDescriptorSize = 18;

// Descriptor words are little-endian: bytes 0x34, 0x12 give 0x1234.
std::uint16_t Word(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

} // namespace

void QueryDeviceInfo(const std::wstring& devicePath, DeviceInfo& info) {
    platform::Handle handle = platform::InvalidHandle;
    platform::ErrorCode error = platform::OpenDeviceFile(
        devicePath + L"\\STDUSB", platform::AccessRead | platform::AccessWrite,
        platform::ShareRead | platform::ShareWrite, 0, handle);
    std::uint8_t descriptor[DeviceDescriptorSize] = {};
    if (error == platform::ErrorSuccess) {
        std::uint32_t returned = 0;
        error = platform::DeviceIoControl(handle, DriverRequestCodes::GetDeviceDescriptor, nullptr,
                                          0, descriptor, sizeof descriptor, returned);
        if (error != platform::ErrorSuccess) {
            // Closed here because the presence test below throws and does not return.
            platform::CloseHandle(handle);
        }
    }
    if (error != platform::ErrorSuccess) {
        ThrowThroughPresenceTest(error, devicePath, 0);
    }
    // Bytes 14, 15 and 16 hold the string indices of manufacturer, product and serial number. A
    // string that cannot be read is left empty and does not fail the query.
    info.serial = GetStringDescriptor(handle, descriptor[16], UsEnglish);
    info.product = GetStringDescriptor(handle, descriptor[15], UsEnglish);
    info.vendor = GetStringDescriptor(handle, descriptor[14], UsEnglish);
    info.devicePath = devicePath;
    info.vendorId = Word(descriptor + 8);
    info.productId = Word(descriptor + 10);
    info.deviceRelease = Word(descriptor + 12);
    platform::CloseHandle(handle);
}
