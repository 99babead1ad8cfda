// The capture memory fill levels both families report: truncated percentages, at least 1 while
// anything is held, and a family-C count beyond the capacity capped instead of wrapped.

#include "hw/meridian/BufferUsagePercent.h"

#include "hw/meridian/MeridianB2Analyzer.h"
#include "hw/meridian/MeridianB6Analyzer.h"

#include <gtest/gtest.h>

namespace {

TEST(BufferUsagePercentTest, Levels) {
    constexpr std::uint64_t b2 = MeridianB2Analyzer::CaptureMemoryBytes;
    constexpr std::uint64_t b6 = MeridianB6Analyzer::CaptureMemoryBytes;
    const struct {
        std::uint64_t used;
        std::uint64_t capacity;
        int percent;
    } cases[] = {
        {0, b2, 0},
        {1, b2, 1},
        {8388604, b2, 50},
        {b2 - 1, b2, 99},
        {b2, b2, 100},
        {0xFFFFFFFFull, b2, 100}, // a level above the capacity
        {8, b6, 1},               // one 8-byte unit
        {134217728ull * 8, b6, 100},
        {0x20000001ull * 8, b6, 100}, // in 32 bits this would have wrapped to 8 bytes
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BufferUsagePercent(c.used, c.capacity), c.percent) << c.used;
    }
}

} // namespace
