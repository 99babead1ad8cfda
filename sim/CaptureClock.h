#pragma once

// The capture clock of a simulated unit: bus time to the unit's tick count, rounded to the
// nearest tick. Shared by the stream encoders.

#include <cstdint>

#include "sim/BusItem.h"

class CaptureClock {
public:
    static std::uint64_t Ticks(BusTime time, std::uint32_t ticksPerSecond) {
        const auto ps = static_cast<unsigned __int128>(time.count() < 0 ? 0 : time.count());
        return static_cast<std::uint64_t>((ps * ticksPerSecond + 500000000000ULL) /
                                          1000000000000ULL);
    }
};
