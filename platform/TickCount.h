#pragma once

#include "platform/TickSource.h"

#include <cstdint>

namespace platform {

// The system's millisecond tick count: an unsigned 32-bit count that wraps at 2^32, so callers
// measure intervals with unsigned differences. Reads the installed TickSource, by default the
// monotonic clock.
std::uint32_t GetTickCount();

// Installs source as the tick count of the whole process (nullptr restores the monotonic clock)
// and returns the previous one (nullptr when it was the monotonic clock). The source must stay
// alive while it is installed.
TickSource* SetTickSource(TickSource* source);

// The monotonic clock's milliseconds, truncated to 32 bits.
std::uint32_t MonotonicTickCount();

} // namespace platform
