#include "hw/common/Enumerate.h"

#include "hw/common/EnumerateDevicePaths.h"
#include "hw/common/QueryDeviceInfo.h"

void Enumerate(const usbdk::Guid& interfaceClass, const usbdk::Guid& factoryClassId,
               std::vector<usbdk::AnalyzerDescription>& list) {
    std::vector<std::wstring> paths;
    EnumerateDevicePaths(interfaceClass, paths);
    for (const std::wstring& path : paths) {
        try {
            DeviceInfo info;
            QueryDeviceInfo(path, info);
            usbdk::AnalyzerDescription description;
            description.vendor = info.vendor;
            description.product = info.product;
            description.serial = info.serial;
            description.devicePath = path;
            description.factoryClassId = factoryClassId;
            list.push_back(std::move(description));
        } catch (...) {
            // This unit cannot be read (unplugged, not answering, out of memory): it is left
            // out and the others are still listed.
        }
    }
}
