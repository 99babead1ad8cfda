#pragma once

// The program's `--unit FAMILY[:key=value,...]` option, which plugs a simulated unit at
// start, for example `--unit meridian-b2:serial=B2-0001,scenario=idle`.

#include "sim/DeviceLab.h"
#include "sim/UnitConfig.h"

#include <memory>
#include <string>
#include <string_view>

namespace sim {

// Parses the option's argument. Throws std::invalid_argument with a message naming the
// offending part (unknown family, key or value).
UnitConfig ParseUnitOption(std::string_view text);

// Parses the argument and plugs the unit into the lab; returns the unit.
std::shared_ptr<SimUnit> PlugUnitOption(DeviceLab& lab, std::string_view text);

// The text --help prints for the option.
std::string UnitOptionHelp();

} // namespace sim
