/*
 * Gates use of a device on an exact driver version match: both halves must equal the expected
 * ones, so a newer driver is refused just like an older one. A normal return is the success
 * signal, and the formatter serves only the text of the refusal.
 */
#include "hw/common/DriverVersion.h"

#include "hw/common/CPnpException.h"
#include "hw/common/FamilyDevice.h"
#include "platform/TextEncoding.h"

#include <cwchar>
#include <stdexcept>

// Low 0x00010002 with high 0x00030004 gives "1.02.0003.4".
std::wstring FormatDriverVersion(std::uint32_t low, std::uint32_t high) {
    wchar_t text[64];
    std::swprintf(text, sizeof text / sizeof text[0], L"%u.%02u.%04u.%u", low >> 16, low & 0xFFFFu,
                  high >> 16, high & 0xFFFFu);
    return text;
}

void CheckDriverVersion(FamilyDevice& device, DriverVersion expected, const wchar_t* driverName) {
    std::wstring message;
    try {
        std::uint64_t version = 0;
        try {
            version = device.Control().GetDriverVersion();
        } catch (const CPnpException&) {
            version = 0; // an unreadable version counts as 0.00.0000.0
        }
        // The cast keeps bits 0 to 31 and the shift brings down bits 32 to 63, so
        // 0x0000000300010002 splits into low 0x00010002 and high 3.
        const auto low = static_cast<std::uint32_t>(version);
        const auto high = static_cast<std::uint32_t>(version >> 32);
        if (low == expected.low && high == expected.high) {
            return;
        }
        const std::wstring installed = FormatDriverVersion(low, high);
        const std::wstring needed = FormatDriverVersion(expected.low, expected.high);
        wchar_t text[500];
        std::swprintf(text, sizeof text / sizeof text[0],
                      L"The installed version of the %ls\nis not compatible with this version of "
                      L"the software.\n\nVersion %ls is installed\nVersion %ls is needed\n\n"
                      L"Please install the correct version of the driver.",
                      driverName, installed.c_str(), needed.c_str());
        message = text;
    } catch (const CPnpException&) {
        throw std::runtime_error("Unexpected plug and play error.");
    }
    throw std::runtime_error(platform::ToUtf8(message));
}
