/*
 * Acts as the platform's device driver over a list of simulated units. Plug builds a unit under a
 * unique device path and adds it to the list; enumeration reports those paths by interface class,
 * and Open matches a requested path against them to create an endpoint file. Enumeration, Find and
 * Open work on the snapshot that Units takes under the mutex, so they walk the units without
 * holding it.
 */
#include "sim/DeviceLab.h"

#include "sim/CaptureStreamFactory.h"
#include "sim/KestrelA1Unit.h"
#include "sim/MeridianB2Unit.h"
#include "sim/MeridianB6Unit.h"
#include "sim/SimFile.h"

#include <algorithm>
#include <cwctype>
#include <stdexcept>

namespace sim {

namespace {

bool EqualNoCase(std::wstring_view a, std::wstring_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](wchar_t x, wchar_t y) { return std::towlower(x) == std::towlower(y); });
}

std::wstring Lower(std::wstring text) {
    for (auto& c : text) {
        c = static_cast<wchar_t>(std::towlower(c));
    }
    return text;
}

// Fills from the right, so short values keep leading zeros: 0x1A2 gives "01a2". Bits above the low
// 16 are dropped.
std::wstring Hex4(unsigned value) {
    static const wchar_t digits[] = L"0123456789abcdef";
    std::wstring text(4, L'0');
    for (int i = 3; i >= 0; --i, value >>= 4) {
        text[static_cast<std::size_t>(i)] = digits[value & 0xF];
    }
    return text;
}

// Takes what follows the device path. Nothing means the device itself; otherwise a backslash must
// come first, so "DATAIN" glued directly to the path is refused.
std::optional<Endpoint> EndpointNamed(std::wstring_view rest) {
    if (rest.empty()) {
        return Endpoint::Device;
    }
    if (rest.front() != L'\\') {
        return std::nullopt;
    }
    rest.remove_prefix(1);
    if (EqualNoCase(rest, L"STDUSB")) {
        return Endpoint::StdUsb;
    }
    if (EqualNoCase(rest, L"DATAIN")) {
        return Endpoint::DataIn;
    }
    if (EqualNoCase(rest, L"DATAOUT")) {
        return Endpoint::DataOut;
    }
    return std::nullopt;
}

} // namespace

// Plug hands out shared pointers, so a unit can outlive the lab; unplugging here tells it that the
// bench is gone.
DeviceLab::~DeviceLab() {
    for (const auto& unit : units_) {
        unit->Unplug();
    }
}

// The lab must already be owned by a shared_ptr, or shared_from_this throws std::bad_weak_ptr.
void DeviceLab::Install() {
    platform::SetDeviceDriver(shared_from_this());
}

// The stream is made before the other overload takes the lock or a number, so an unknown scenario
// throws and leaves the lab unchanged.
std::shared_ptr<SimUnit> DeviceLab::Plug(const UnitConfig& config) {
    return Plug(config, MakeCaptureStream(config.family, config.scenario, config.seed));
}

std::shared_ptr<SimUnit> DeviceLab::Plug(const UnitConfig& config,
                                         std::unique_ptr<CaptureStream> stream) {
    const auto& traits = TraitsOf(config.family);
    std::lock_guard lock(mutex_);
    // The number grows with each plug and is not given back on unplug, so two units with the same
    // serial still get different paths. The first unit plugged without a serial has "#6&1#" in its
    // path.
    const unsigned number = ++plugged_;
    const std::wstring path =
        L"\\\\?\\usb#vid_" + Hex4(kVendorId) + L"&pid_" + Hex4(traits.productId) + L"#" +
        (config.serial.empty() ? std::wstring(L"6") : config.serial) + L"&" +
        std::to_wstring(number) + L"#" + Lower(traits.interfaceClass.ToString());
    std::shared_ptr<SimUnit> unit;
    switch (config.family) {
    case Family::KestrelA1:
        unit = std::make_shared<KestrelA1Unit>(config, path, std::move(stream));
        break;
    case Family::MeridianB2:
        unit = std::make_shared<MeridianB2Unit>(config, path, std::move(stream));
        break;
    case Family::MeridianB6:
        unit = std::make_shared<MeridianB6Unit>(config, path, std::move(stream));
        break;
    }
    units_.push_back(unit);
    return unit;
}

bool DeviceLab::Unplug(const std::wstring& devicePath) {
    std::shared_ptr<SimUnit> unit;
    {
        std::lock_guard lock(mutex_);
        const auto it = std::find_if(units_.begin(), units_.end(), [&](const auto& u) {
            return EqualNoCase(u->DevicePath(), devicePath);
        });
        if (it == units_.end()) {
            return false;
        }
        // The local pointer keeps the unit alive after it leaves the list, so its Unplug can run
        // once the mutex is released.
        unit = *it;
        units_.erase(it);
    }
    // Read before unplugging, so a unit that was still listed but no longer present gives false,
    // though its entry is removed all the same.
    const bool wasPresent = unit->IsPresent();
    unit->Unplug();
    return wasPresent;
}

std::vector<std::shared_ptr<SimUnit>> DeviceLab::Units() const {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<SimUnit>> present;
    // Units that are no longer present may still be in units_, so they are filtered out here
    // rather than erased.
    std::copy_if(units_.begin(), units_.end(), std::back_inserter(present),
                 [](const auto& u) { return u->IsPresent(); });
    return present;
}

std::shared_ptr<SimUnit> DeviceLab::Find(const std::wstring& devicePath) const {
    for (const auto& unit : Units()) {
        if (EqualNoCase(unit->DevicePath(), devicePath)) {
            return unit;
        }
    }
    return nullptr;
}

void DeviceLab::FailNextEnumeration(platform::ErrorCode error) {
    std::lock_guard lock(mutex_);
    failEnumeration_ = error;
}

platform::ErrorCode DeviceLab::EnumerateInterfaces(const usbdk::Guid& interfaceClass,
                                                   std::vector<std::wstring>& paths) {
    {
        // The block must end before Units is called below, because that locks the same
        // non-recursive mutex.
        std::lock_guard lock(mutex_);
        if (failEnumeration_) {
            const auto error = *failEnumeration_;
            // Cleared on use, so one request fails one enumeration and the next lists the units
            // again.
            failEnumeration_.reset();
            return error;
        }
    }
    for (const auto& unit : Units()) {
        if (TraitsOf(unit->GetFamily()).interfaceClass == interfaceClass) {
            // Appends to the caller's vector without clearing what it already holds.
            paths.push_back(unit->DevicePath());
        }
    }
    return platform::ErrorSuccess;
}

platform::ErrorCode DeviceLab::Open(const std::wstring& path, std::uint32_t /*access*/,
                                    std::uint32_t /*share*/, std::uint32_t /*flags*/,
                                    platform::ReadCompletion& completion,
                                    std::unique_ptr<platform::DriverFile>& file) {
    // Like most device drivers, this one does not enforce exclusive opens: the selection
    // dialog reads a unit's strings while an analyzer holds its endpoints.
    for (const auto& unit : Units()) {
        const auto& devicePath = unit->DevicePath();
        // The device path must be a prefix of the requested one, compared without case; the
        // remainder names the endpoint. The "#" after the plug number keeps unit 1 from matching a
        // path of unit 12.
        if (path.size() < devicePath.size() ||
            !EqualNoCase(std::wstring_view(path).substr(0, devicePath.size()), devicePath)) {
            continue;
        }
        const auto endpoint = EndpointNamed(std::wstring_view(path).substr(devicePath.size()));
        // The device is settled by now, so an unknown name and an endpoint this unit lacks both
        // end the search with the same error.
        if (!endpoint || !unit->HasEndpoint(*endpoint)) {
            return platform::ErrorFileNotFound;
        }
        file = std::make_unique<SimFile>(unit, *endpoint, completion);
        return platform::ErrorSuccess;
    }
    return platform::ErrorFileNotFound;
}

} // namespace sim
