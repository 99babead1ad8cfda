#pragma once

#include <cstdint>

namespace platform {

// Where GetTickCount reads its milliseconds from. Production uses the monotonic clock; tests
// install a ManualTickSource to place the count anywhere, for instance just below 2^32.
class TickSource {
public:
    virtual ~TickSource() = default;

    // Milliseconds as an unsigned 32-bit count that wraps at 2^32. May be called from any thread.
    virtual std::uint32_t Now() = 0;
};

} // namespace platform
