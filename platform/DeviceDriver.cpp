#include "platform/DeviceDriver.h"

#include <mutex>
#include <utility>

namespace platform {

namespace {

// The installed backend; guarded because tests install and remove it while other threads
// may still enumerate. Never destroyed, so that files closed during static destruction
// still reach their backend.
struct Installed {
    std::mutex mutex;
    std::shared_ptr<DeviceDriver> driver;
};

Installed& Current() {
    static auto* installed = new Installed;
    return *installed;
}

} // namespace

void SetDeviceDriver(std::shared_ptr<DeviceDriver> driver) {
    auto& installed = Current();
    std::shared_ptr<DeviceDriver> previous;
    {
        std::lock_guard lock(installed.mutex);
        previous = std::exchange(installed.driver, std::move(driver));
    }
}

std::shared_ptr<DeviceDriver> GetDeviceDriver() {
    auto& installed = Current();
    std::lock_guard lock(installed.mutex);
    return installed.driver;
}

} // namespace platform
