/*
 * Keeps file times running forward across frames by adding to an offset that Stamp applies to
 * every later time.
 */
#include "capture/CaptureClock.h"

#include <cmath>
#include <ctime>

namespace capture {

std::uint64_t CaptureClock::RealtimeNs() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000000u +
           static_cast<std::uint64_t>(now.tv_nsec);
}

void CaptureClock::Begin(std::uint64_t startNs) {
    startNs_ = startNs;
    previousNs_ = startNs;
    frameOffsetNs_ = 0;
    previousSofNs_ = 0;
    sofSeen_ = false;
}

void CaptureClock::OnStartOfFrame(double seconds, double periodSeconds) {
    // Written as a negation so that NaN is refused too.
    if (!(std::fabs(seconds) <= 1e9)) {
        return;
    }
    std::uint64_t stamp = Stamp(seconds);
    if (sofSeen_ && stamp <= previousSofNs_) {
        // With the previous SOF at 5,000,000 ns, a 1 ms period and a stamp of 4,200,000, `due` is
        // 6,000,000 and the offset grows by 1,800,000.
        const std::uint64_t due =
            previousSofNs_ + static_cast<std::uint64_t>(std::llround(periodSeconds * 1e9));
        frameOffsetNs_ += static_cast<std::int64_t>(due - stamp);
        stamp = due;
    }
    previousSofNs_ = stamp;
    sofSeen_ = true;
}

} // namespace capture
