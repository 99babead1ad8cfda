#pragma once

// MakeCaptureStream: the capture stream of a unit of `family` watching the traffic
// `scenario` (a TrafficScenario name, "idle" for a bus with nothing attached, or empty for
// the family's default). Throws std::invalid_argument for a scenario the family cannot
// watch (family A sees no high-speed link).

#include "sim/CaptureStream.h"
#include "sim/Family.h"

#include <memory>
#include <string>
#include <vector>

namespace sim {

std::unique_ptr<CaptureStream> MakeCaptureStream(Family family, const std::string& scenario,
                                                 std::uint64_t seed);
// The scenario names a unit of `family` accepts.
std::vector<std::string> ScenarioNames(Family family);
// The scenario a unit watches when none is given.
std::string DefaultScenario(Family family);

} // namespace sim
