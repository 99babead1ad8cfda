#pragma once

// DeviceInterfaceSet: a snapshot of the present device interfaces of one interface class,
// walked by index as discovery lists the units of a family:
//
//     platform::DeviceInterfaceSet set;
//     if (auto error = set.Open(classGuid)) { /* throw with error */ }
//     std::wstring path;
//     for (std::uint32_t i = 0; (error = set.GetPath(i, path)) == 0; ++i) { /* use path */ }
//     // error 259 (no more items) ends the list and is no failure
//
// The order is stable: units appear in the order they were plugged.

#include "platform/SystemErrors.h"
#include "usbdk/Guid.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class DeviceInterfaceSet {
public:
    // Takes the snapshot; returns the system error when the enumeration failed.
    ErrorCode Open(const usbdk::Guid& interfaceClass);

    // The path of interface `index`; 259 past the end; 6 when the set is not open.
    ErrorCode GetPath(std::uint32_t index, std::wstring& path) const;

    std::size_t Size() const { return paths_.size(); }

private:
    bool open_ = false;
    std::vector<std::wstring> paths_;
};

} // namespace platform
