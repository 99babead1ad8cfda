#pragma once

// The text and the JSON that `lattice-capture stats` prints for a CaptureSummary.

#include <string>

#include "tools/CaptureSummary.h"

namespace tools {

std::string StatsText(const CaptureSummary& summary);
std::string StatsJson(const CaptureSummary& summary);

} // namespace tools
