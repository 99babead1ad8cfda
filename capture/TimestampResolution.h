#pragma once

// A pcapng interface's timestamp unit (if_tsresol): 10^-n or, with the high bit set, 2^-n
// seconds; and the conversion of a count of those units to nanoseconds.

#include <cstdint>
#include <optional>

namespace capture {

struct TimestampResolution {
    bool powerOfTwo = false;
    std::uint8_t exponent = 6; // default: microseconds

    static TimestampResolution FromOption(std::uint8_t value) {
        return {(value & 0x80) != 0, static_cast<std::uint8_t>(value & 0x7F)};
    }
    // Seconds per unit.
    double Seconds() const;
    // The count in nanoseconds (rounded down); nullopt when it does not fit in 64 bits.
    std::optional<std::uint64_t> ToNanoseconds(std::uint64_t units) const;
};

} // namespace capture
