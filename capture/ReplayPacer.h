#pragma once

// Holds a replay to the wall clock: a record at bus time t (seconds since the first record) is
// due once t / factor seconds have passed on the platform tick count since Start. Reads the
// tick count only (platform::GetTickCount), so tests drive it with a ManualTickSource. Used by
// the replay analyzer on its recording thread.

#include <cstdint>

namespace capture {

class ReplayPacer {
public:
    // factor: bus seconds per wall-clock second; ReplayOptions::AsFastAsPossible (0) makes
    // every record due at once.
    explicit ReplayPacer(double factor) : factor_(factor) {}

    // The tick count now is bus time 0.
    void Start();
    // Milliseconds of the tick count still to pass before bus time `seconds` is due; 0 when
    // it is due now.
    std::uint64_t MillisecondsUntil(double seconds);
    // The bus time the wall clock has reached (0 when playing as fast as possible).
    double BusSecondsElapsed();

private:
    // Adds the tick count's progress since the last read; the wrap at 2^32 is harmless.
    void ReadClock();

    double factor_;
    std::uint32_t lastTick_ = 0;
    std::uint64_t elapsedMs_ = 0;
};

} // namespace capture
