#pragma once

// Times are double seconds on the analyzer's own time base.

#include <limits>

namespace usbdk {

// The largest finite double: no time is set. Also the default of a period's duration.
inline constexpr double UnsetTime = std::numeric_limits<double>::max();

} // namespace usbdk
