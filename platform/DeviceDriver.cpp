#include "platform/DeviceDriver.h"

#include <mutex>

namespace platform {

namespace {

// The installed backend; guarded because tests install and remove it while other threads
// may still enumerate.
std::mutex driverMutex;
std::shared_ptr<DeviceDriver> installedDriver;

} // namespace

void SetDeviceDriver(std::shared_ptr<DeviceDriver> driver) {
    std::lock_guard lock(driverMutex);
    installedDriver = std::move(driver);
}

std::shared_ptr<DeviceDriver> GetDeviceDriver() {
    std::lock_guard lock(driverMutex);
    return installedDriver;
}

} // namespace platform
