/*
 * Checks unit options by parsing them and, as an object, keeps a simulated driver installed for
 * its own lifetime. Check comes first, because it turns a parser exception into a message.
 */
#include "tools/SimulatedUnits.h"

#include <stdexcept>

#include "platform/DeviceDriver.h"
#include "sim/DeviceLab.h"
#include "sim/UnitOption.h"

namespace tools {

std::string SimulatedUnits::Check(const std::vector<std::string>& units) {
    for (const std::string& unit : units) {
        try {
            sim::ParseUnitOption(unit);
        } catch (const std::invalid_argument& e) {
            return e.what();
        }
    }
    return {};
}

SimulatedUnits::SimulatedUnits(const std::vector<std::string>& units)
    : lab_(std::make_shared<sim::DeviceLab>()) {
    // The driver is installed first and the units are plugged in the order given.
    lab_->Install();
    for (const std::string& unit : units) {
        sim::PlugUnitOption(*lab_, unit);
    }
}

SimulatedUnits::~SimulatedUnits() {
    // Unplugs the units and ends their threads with the subcommand, before static destruction.
    platform::SetDeviceDriver(nullptr);
}

} // namespace tools
