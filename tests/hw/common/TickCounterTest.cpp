#include "hw/common/TickCounter.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(TickCounter, FirstConvertedValueIsTheOrigin) {
    TickCounter counter(60000000);
    counter.Add(0xFFFFFFFFull);
    counter.Add(1); // carries into the upper half
    EXPECT_EQ(counter.Value(), 0x100000000ull);
    EXPECT_EQ(counter.Seconds(counter.Value()), 0.0);
    EXPECT_DOUBLE_EQ(counter.Seconds(counter.Value() + 60000000), 1.0);
    // Values before the origin come out negative.
    EXPECT_DOUBLE_EQ(counter.Seconds(counter.Value() - 180000), -0.003);
}

TEST(TickCounter, DurationsAndResetFollowTheRate) {
    TickCounter counter(48000000);
    EXPECT_DOUBLE_EQ(counter.Duration(904, 49096), 0.001004);
    // A start dated back past tick 0 wraps; the duration still comes out right.
    EXPECT_DOUBLE_EQ(counter.Duration(std::uint64_t{0} - 96, 48), 144.0 / 48000000);
    EXPECT_EQ(counter.Seconds(500), 0.0);
    counter.Add(7);
    counter.Reset();
    EXPECT_EQ(counter.Value(), 0u);
    EXPECT_EQ(counter.Seconds(9000), 0.0); // a new origin after Reset
    // An origin at the largest value is still an origin.
    TickCounter edge(48000000);
    EXPECT_EQ(edge.Seconds(~std::uint64_t{0}), 0.0);
    EXPECT_DOUBLE_EQ(edge.Seconds(47), 48.0 / 48000000);
}

} // namespace
