#pragma once

// Handle: the number by which the platform names an open device file or completion port.
// All ones is the invalid handle, as a closed DeviceChannel holds it.

#include <cstdint>

namespace platform {

using Handle = std::uintptr_t;

inline constexpr Handle InvalidHandle = ~Handle{0};

} // namespace platform
