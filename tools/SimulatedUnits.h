#pragma once

// The `--unit` options of `list` and `record`: checked with the program's own parser, then
// plugged into a simulated driver that stays installed while the subcommand runs and is
// removed (its units unplugged, their threads ended) when it ends.

#include <memory>
#include <string>
#include <vector>

namespace sim {
class DeviceLab;
}

namespace tools {

class SimulatedUnits {
public:
    // Empty when every argument is a valid unit, else the parser's message for the first bad one.
    static std::string Check(const std::vector<std::string>& units);

    // Installs the simulated driver and plugs the units (checked before).
    explicit SimulatedUnits(const std::vector<std::string>& units);
    ~SimulatedUnits();
    SimulatedUnits(const SimulatedUnits&) = delete;
    SimulatedUnits& operator=(const SimulatedUnits&) = delete;

private:
    std::shared_ptr<sim::DeviceLab> lab_;
};

} // namespace tools
