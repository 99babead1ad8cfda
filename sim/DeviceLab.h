#pragma once

// DeviceLab: the simulated driver with its bench of plugged units. Tests and the program
// plug units into it and install it as the platform's device driver; host code then finds
// the units through platform::DeviceInterfaceSet and opens their endpoint files.
//
//     auto lab = std::make_shared<sim::DeviceLab>();
//     lab->Install();
//     auto unit = lab->Plug({.family = sim::Family::MeridianB2, .serial = L"B2-0001"});
//
// Each unit publishes one device interface of its family's class under a path like
// \\?\usb#vid_f055&pid_b200#B2-0001&1#{e26ead4a-9428-4ab9-8203-f75a0b2dd358}, with the
// endpoint files "STDUSB", "DATAIN" and, for family C, "DATAOUT" below it.

#include "platform/DeviceDriver.h"
#include "sim/SimUnit.h"
#include "sim/UnitConfig.h"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace sim {

class DeviceLab : public platform::DeviceDriver, public std::enable_shared_from_this<DeviceLab> {
public:
    DeviceLab() = default;
    ~DeviceLab() override;

    // Makes this lab the platform's device driver (until another is installed).
    void Install();

    // Plugs a new unit; throws std::invalid_argument for an unknown scenario.
    std::shared_ptr<SimUnit> Plug(const UnitConfig& config);
    // Plugs a new unit whose capture logic writes `stream` instead of the scenario's.
    std::shared_ptr<SimUnit> Plug(const UnitConfig& config, std::unique_ptr<CaptureStream> stream);
    // Unplugs the unit with this device path; false when none is plugged there.
    bool Unplug(const std::wstring& devicePath);
    // The units still plugged, in plug order.
    std::vector<std::shared_ptr<SimUnit>> Units() const;
    std::shared_ptr<SimUnit> Find(const std::wstring& devicePath) const;

    // The next enumeration fails with `error` instead of listing the units.
    void FailNextEnumeration(platform::ErrorCode error);

    platform::ErrorCode EnumerateInterfaces(const usbdk::Guid& interfaceClass,
                                            std::vector<std::wstring>& paths) override;
    platform::ErrorCode Open(const std::wstring& path, std::uint32_t access, std::uint32_t share,
                             std::uint32_t flags, platform::ReadCompletion& completion,
                             std::unique_ptr<platform::DriverFile>& file) override;

private:
    mutable std::mutex mutex_; // guards units_, plugged_ and failEnumeration_
    std::vector<std::shared_ptr<SimUnit>> units_;
    unsigned plugged_ = 0;
    std::optional<platform::ErrorCode> failEnumeration_;
};

} // namespace sim
