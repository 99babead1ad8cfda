#pragma once

// MakeCaptureStream: the capture stream of a unit of `family` watching the traffic
// `scenario`. Throws std::invalid_argument for a scenario the family does not know.

#include "sim/CaptureStream.h"
#include "sim/Family.h"

#include <memory>
#include <string>
#include <vector>

namespace sim {

std::unique_ptr<CaptureStream> MakeCaptureStream(Family family, const std::string& scenario);
std::vector<std::string> ScenarioNames();

} // namespace sim
