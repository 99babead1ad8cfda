/*
 * Converts a byte count to a whole percentage; capacityBytes is the divisor and must not be 0.
 */
#include "hw/meridian/BufferUsagePercent.h"

#include <algorithm>

std::uint8_t BufferUsagePercent(std::uint64_t usedBytes, std::uint64_t capacityBytes) {
    const std::uint64_t used = std::min(usedBytes, capacityBytes);
    const auto percent = static_cast<std::uint32_t>(static_cast<double>(used) * 100.0 /
                                                    static_cast<double>(capacityBytes));
    // 100000 of 16777208 bytes is about 0.6 percent, truncated to 0 and returned as 1.
    if (percent == 0 && used != 0) {
        return 1;
    }
    return static_cast<std::uint8_t>(percent);
}
