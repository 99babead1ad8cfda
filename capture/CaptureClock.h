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
    std::uint64_t Stamp(double seconds) const {
        // Also false for NaN and for UnsetTime (the largest double).
        if (!(seconds <= 1e9 && seconds >= -1e9)) {
            return previousNs_;
        }
        // Round half away from zero, as llround does, without its library call: the fraction
        // left by truncation is exact below 2^52.
        const double ns = seconds * 1e9;
        auto offset = static_cast<std::int64_t>(ns);
        const double fraction = ns - static_cast<double>(offset);
        if (fraction >= 0.5) {
            ++offset;
        } else if (fraction <= -0.5) {
            --offset;
        }
        offset += frameOffsetNs_;
        if (offset < 0 && static_cast<std::uint64_t>(-offset) > startNs_) {
            return 0;
        }
        return startNs_ + static_cast<std::uint64_t>(offset);
    }
    // As Stamp, and the result becomes the previous timestamp.
    std::uint64_t StampAndKeep(double seconds) { return previousNs_ = Stamp(seconds); }
    std::uint64_t PreviousNs() const { return previousNs_; }

    // A start of frame at `seconds` on the bus clock, before its packet is stamped. An analyzer
    // may count time from the start of each frame (the demonstration analyzer does): its SOFs
    // go back in time (or stand still). Such a SOF is put one frame period (`periodSeconds`) after
    // the SOF before it, and the times of the frame's packets move with it, so the file's time
    // keeps running.
    void OnStartOfFrame(double seconds, double periodSeconds);

private:
    std::uint64_t startNs_ = 0;
    std::uint64_t previousNs_ = 0;
    std::int64_t frameOffsetNs_ = 0; // added to every bus time
    std::uint64_t previousSofNs_ = 0;
    bool sofSeen_ = false;
};

} // namespace capture
