/*
 * Copies the driver's interface paths into a list that is then read by index, so GetPath never
 * goes back to the driver.
 */
#include "platform/DeviceInterfaceSet.h"

#include "platform/DeviceDriver.h"

namespace platform {

ErrorCode DeviceInterfaceSet::Open(const usbdk::Guid& interfaceClass) {
    paths_.clear();
    open_ = false;
    // Without a driver the set still opens, empty, and GetPath(0) reports no more items.
    if (const auto driver = GetDeviceDriver()) {
        if (const ErrorCode error = driver->EnumerateInterfaces(interfaceClass, paths_);
            error != ErrorSuccess) {
            paths_.clear();
            return error;
        }
    }
    open_ = true;
    return ErrorSuccess;
}

ErrorCode DeviceInterfaceSet::GetPath(std::uint32_t index, std::wstring& path) const {
    if (!open_) {
        return ErrorInvalidHandle;
    }
    if (index >= paths_.size()) {
        return ErrorNoMoreItems;
    }
    path = paths_[index];
    return ErrorSuccess;
}

} // namespace platform
