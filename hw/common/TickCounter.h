#pragma once

// The capture-tick clock of one hardware recording: the unsigned 64-bit sum of every time delta
// and wrap increment of the capture stream, and the conversion of tick values to seconds since
// the first tick value converted in the recording. Each capture decoder owns one (48 MHz for the
// Kestrel family, 60 MHz for the Meridian families).

#include <cstdint>

class TickCounter {
public:
    explicit TickCounter(std::uint32_t ticksPerSecond) : ticksPerSecond_(ticksPerSecond) {}

    // Count 0 and no time origin: the state at recording start.
    void Reset();

    std::uint64_t Value() const { return value_; }
    // Adds ticks with 64-bit wrap-around.
    void Add(std::uint64_t ticks) { value_ += ticks; }

    // Seconds from the time origin to tick value x. The first value converted after Reset
    // becomes the origin (0.0 s); values before it come out negative. Inline: every captured
    // packet takes its time here.
    double Seconds(std::uint64_t x) {
        if (!originSet_) {
            origin_ = x;
            originSet_ = true;
        }
        return Duration(origin_, x);
    }

    // Length in seconds from tick value start to tick value end.
    double Duration(std::uint64_t start, std::uint64_t end) const {
        return static_cast<double>(static_cast<std::int64_t>(end - start)) /
               static_cast<double>(ticksPerSecond_);
    }

    std::uint32_t TicksPerSecond() const { return ticksPerSecond_; }

private:
    std::uint64_t value_ = 0;
    std::uint64_t origin_ = 0;
    bool originSet_ = false;
    std::uint32_t ticksPerSecond_;
};
