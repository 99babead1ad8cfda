/*
 * Checks that GetTickCount follows a running clock by default and a manual source for as long as
 * one is installed.
 */
#include "platform/TickCount.h"
#include "platform/ManualTickSource.h"
#include "platform/ScopedTickSource.h"
#include "platform/Sleep.h"

#include <gtest/gtest.h>

namespace {

TEST(TickCount, FollowsTheMonotonicClockByDefault) {
    const std::uint32_t before = platform::GetTickCount();
    platform::Sleep(20);
    // Unsigned subtraction gives the right distance even if the count wraps between the readings.
    const std::uint32_t elapsed = platform::GetTickCount() - before;
    EXPECT_GE(elapsed, 20u);
    EXPECT_LT(elapsed, 60000u);
}

TEST(TickCount, AnInstalledManualSourceWrapsAt2To32AndIsRemovedWithItsScope) {
    platform::ManualTickSource clock(0xFFFFFFFEu);
    {
        platform::ScopedTickSource installed(clock);
        const std::uint32_t before = platform::GetTickCount();
        EXPECT_EQ(before, 0xFFFFFFFEu);
        clock.Advance(5);
        // 0xFFFFFFFE + 5 passes 2^32 and leaves 3, and 3 - 0xFFFFFFFE is 5 again in 32 bits.
        EXPECT_EQ(platform::GetTickCount(), 3u);
        EXPECT_EQ(platform::GetTickCount() - before, 5u);
        clock.Set(42);
        EXPECT_EQ(platform::GetTickCount(), 42u);
    }
    // Returns the source installed until now; null shows that the scope removed its own.
    EXPECT_EQ(platform::SetTickSource(nullptr), nullptr);
}

} // namespace
