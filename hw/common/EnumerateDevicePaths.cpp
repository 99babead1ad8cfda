/*
 * Collects device paths by asking for index 0, 1, 2 and so on until the system returns an error.
 */
#include "hw/common/EnumerateDevicePaths.h"

#include "hw/common/CPnpException.h"
#include "platform/DeviceInterfaceSet.h"

bool EnumerateDevicePaths(const usbdk::Guid& interfaceClass, std::vector<std::wstring>& paths) {
    paths.clear();
    platform::DeviceInterfaceSet set;
    platform::ErrorCode error = set.Open(interfaceClass);
    // A failed Open skips the loop, so its error is judged by the same test as an error from
    // GetPath.
    for (std::uint32_t index = 0; error == platform::ErrorSuccess; ++index) {
        std::wstring path;
        error = set.GetPath(index, path);
        if (error == platform::ErrorSuccess) {
            paths.push_back(std::move(path));
        }
    }
    if (error != platform::ErrorNoMoreItems) {
        paths.clear();
        throw CPnpException(static_cast<std::int32_t>(error), 0);
    }
    return !paths.empty();
}
