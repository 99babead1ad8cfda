#pragma once

#include <cstdint>
#include <string>

// What is read from one unit through its control name: the path it was found under, its
// three identifying strings and three fields of its device descriptor. A DeviceInfo whose
// devicePath is empty has not been read yet.
struct DeviceInfo {
    std::wstring devicePath;
    std::wstring product;
    std::wstring vendor;
    std::wstring serial;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t deviceRelease = 0;
};
