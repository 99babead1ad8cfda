/*
 * Converts a count of timestamp units, each a negative power of ten or two, to nanoseconds in
 * 128-bit integers, so that an oversized result is reported and not wrapped.
 */
#include "capture/TimestampResolution.h"

#include <cmath>
#include <limits>

namespace capture {

double TimestampResolution::Seconds() const {
    return powerOfTwo ? std::ldexp(1.0, -exponent) : std::pow(10.0, -exponent);
}

std::optional<std::uint64_t> TimestampResolution::ToNanoseconds(std::uint64_t units) const {
    using Wide = unsigned __int128;
    Wide ns = 0;
    if (powerOfTwo) {
        // units * 10^9 / 2^n; the product fits in 128 bits.
        const Wide product = static_cast<Wide>(units) * 1'000'000'000u;
        // The product is below 2^94, so a shift of 127 or more could only give 0; the test keeps
        // the shift count below the type's width.
        ns = exponent >= 127 ? 0 : product >> exponent;
    } else if (exponent <= 9) {
        Wide scale = 1;
        // Exponent 6 runs three rounds: scale 1000, so 5 units become 5000 ns.
        for (int i = exponent; i < 9; ++i) {
            scale *= 10;
        }
        ns = static_cast<Wide>(units) * scale;
    } else {
        // 10^(n-9) exceeds any 64-bit count from n = 29 on.
        if (exponent - 9 > 19) {
            return 0;
        }
        std::uint64_t divisor = 1;
        for (int i = 9; i < exponent; ++i) {
            divisor *= 10;
        }
        ns = units / divisor;
    }
    if (ns > std::numeric_limits<std::uint64_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(ns);
}

} // namespace capture
