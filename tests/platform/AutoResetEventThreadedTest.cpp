/*
 * Checks that an auto-reset event holds at most one signal and that whoever sees it first, by Test
 * or Wait, uses it up.
 */
#include "platform/AutoResetEvent.h"
#include "platform/Thread.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

TEST(AutoResetEvent, ASignalIsConsumedByTheFirstTestOrWait) {
    platform::AutoResetEvent event;
    EXPECT_FALSE(event.Test());
    event.Set();
    event.Set(); // a second Set before anyone looked does not queue a second signal
    EXPECT_TRUE(event.Test());
    EXPECT_FALSE(event.Test());

    event.Set();
    EXPECT_TRUE(event.Wait(0));
    EXPECT_FALSE(event.Wait(0));
}

TEST(AutoResetEvent, ResetClearsAPendingSignal) {
    platform::AutoResetEvent event(true);
    event.Reset();
    EXPECT_FALSE(event.Test());
}

TEST(AutoResetEvent, WaitTimesOutWhenNothingIsSignalled) {
    platform::AutoResetEvent event;
    EXPECT_FALSE(event.Wait(15));
}

// The one Set may come before either thread waits; the signal then stays pending for the first to
// arrive. The other thread runs into its 300 ms limit and returns without counting, so both joins
// end and the total is 1.
TEST(AutoResetEvent, SetFromAnotherThreadReleasesExactlyOneWaiter) {
    platform::AutoResetEvent event;
    std::atomic<int> released{0};
    auto waiter = [&] {
        if (event.Wait(300)) {
            ++released;
        }
        return 0u;
    };
    platform::Thread first;
    platform::Thread second;
    ASSERT_TRUE(first.Start(waiter));
    ASSERT_TRUE(second.Start(waiter));
    event.Set();
    ASSERT_TRUE(first.Join(platform::Infinite));
    ASSERT_TRUE(second.Join(platform::Infinite));
    EXPECT_EQ(released.load(), 1);
    EXPECT_FALSE(event.Test());
}

} // namespace
