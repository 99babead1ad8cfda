/*
 * Asks the driver for one string and decodes the reply, turning a failed request into an empty
 * string.
 */
#include "hw/common/GetStringDescriptor.h"

#include "hw/common/DriverRequestCodes.h"
#include "platform/DeviceFile.h"
#include "platform/TextEncoding.h"

std::wstring GetStringDescriptor(platform::Handle handle, std::uint8_t index,
                                 std::uint16_t languageId) {
    // In USB descriptors, string index 0 means that the unit has no such string.
    if (index == 0) {
        return {};
    }
    // Low byte first: index 2 with language 1033 (0x0409) is sent as 2, 0, 0x09, 0x04.
    const std::uint8_t in[4] = {index, 0, static_cast<std::uint8_t>(languageId),
                                static_cast<std::uint8_t>(languageId >> 8)};
    std::uint8_t out[128] = {};
    std::uint32_t returned = 0;
    if (platform::DeviceIoControl(handle, DriverRequestCodes::GetStringDescriptor, in, sizeof in,
                                  out, sizeof out, returned) != platform::ErrorSuccess) {
        return {};
    }
    // UTF-16 text up to its terminating zero or the end of the returned bytes.
    std::uint16_t units[sizeof out / 2] = {};
    std::size_t count = 0;
    // Caps the count at the buffer size, and halving drops an odd last byte: 7 returned bytes give
    // 3 units.
    const std::size_t available = (returned < sizeof out ? returned : sizeof out) / 2;
    while (count < available) {
        units[count] = static_cast<std::uint16_t>(out[2 * count] | (out[2 * count + 1] << 8));
        if (units[count] == 0) {
            break;
        }
        ++count;
    }
    return platform::FromUtf16(units, count);
}
