#include "capture/ReplayPacer.h"

#include <cmath>

#include "platform/TickCount.h"

namespace capture {

void ReplayPacer::Start() {
    lastTick_ = platform::GetTickCount();
    elapsedMs_ = 0;
}

void ReplayPacer::ReadClock() {
    const std::uint32_t now = platform::GetTickCount();
    elapsedMs_ += static_cast<std::uint32_t>(now - lastTick_);
    lastTick_ = now;
}

std::uint64_t ReplayPacer::MillisecondsUntil(double seconds) {
    if (factor_ <= 0.0 || !(seconds > 0.0)) {
        return 0;
    }
    ReadClock();
    // The record leaves at the first whole millisecond at or after its time on the wall clock.
    const double dueMs = std::ceil(seconds * 1000.0 / factor_ - 1e-9);
    const double elapsed = static_cast<double>(elapsedMs_);
    if (elapsed >= dueMs) {
        return 0;
    }
    // A time far in the future (a damaged timestamp) waits, in slices, until stopped.
    return static_cast<std::uint64_t>(std::fmin(dueMs - elapsed, 1e15));
}

double ReplayPacer::BusSecondsElapsed() {
    if (factor_ <= 0.0) {
        return 0.0;
    }
    ReadClock();
    return static_cast<double>(elapsedMs_) * factor_ / 1000.0;
}

} // namespace capture
