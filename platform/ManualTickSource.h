#pragma once

#include "platform/TickSource.h"

#include <atomic>
#include <cstdint>

namespace platform {

// A tick count that moves only when told to: tests set it (near 2^32 to exercise the wrap) and
// advance it by hand while the code under test reads it on another thread.
class ManualTickSource : public TickSource {
public:
    explicit ManualTickSource(std::uint32_t start = 0) : now_(start) {}

    std::uint32_t Now() override { return now_.load(std::memory_order_acquire); }

    void Set(std::uint32_t value) { now_.store(value, std::memory_order_release); }

    // Adds milliseconds, wrapping at 2^32 like the real count.
    void Advance(std::uint32_t milliseconds) {
        now_.fetch_add(milliseconds, std::memory_order_acq_rel);
    }

private:
    std::atomic<std::uint32_t> now_;
};

} // namespace platform
