#pragma once

// Timestamps of a capture file: the wall-clock time at which the recording started plus a
// record's bus time, in nanoseconds since 1970.

#include <cstdint>

namespace capture {

class CaptureClock {
public:
    // CLOCK_REALTIME now, in nanoseconds since 1970.
    static std::uint64_t RealtimeNs();

    // Starts the clock at `startNs`; the previous timestamp is the start itself.
    void Begin(std::uint64_t startNs);
    std::uint64_t StartNs() const { return startNs_; }

    // start + bus seconds, rounded to the nearest nanosecond (halves away from zero), and
    // never before 1970. A time that is not set (UnsetTime), not finite or further than
    // 10^9 s from the start gives the previous timestamp.
    std::uint64_t Stamp(double seconds) const;
    // As Stamp, and the result becomes the previous timestamp.
    std::uint64_t StampAndKeep(double seconds) { return previousNs_ = Stamp(seconds); }
    std::uint64_t PreviousNs() const { return previousNs_; }

private:
    std::uint64_t startNs_ = 0;
    std::uint64_t previousNs_ = 0;
};

} // namespace capture
