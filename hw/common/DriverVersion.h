#pragma once

#include <cstdint>
#include <string>

class FamilyDevice;

// The driver version a family was built for, as the two 32-bit halves of the driver's
// 64-bit version value.
struct DriverVersion {
    std::uint32_t low = 0;
    std::uint32_t high = 0;
};

// "%u.%02u.%04u.%u" of bits 16-31 and 0-15 of the low half, then of the high half.
std::wstring FormatDriverVersion(std::uint32_t low, std::uint32_t high);

// Returns when the driver serving the device's control channel has exactly the expected
// version. Otherwise throws std::runtime_error with the incompatibility text naming
// driverName, the installed version (0.00.0000.0 when it cannot be read) and the expected
// one; a device-layer failure becomes "Unexpected plug and play error.".
void CheckDriverVersion(FamilyDevice& device, DriverVersion expected, const wchar_t* driverName);
