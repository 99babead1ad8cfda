/*
 * Checks the life of a platform::Thread: Start launches a function, Join waits for it with or
 * without a limit, and ExitCode gives what it returned. Where a test needs the thread to be
 * running still, the function waits on an AutoResetEvent that the test sets later.
 */
#include "platform/AutoResetEvent.h"
#include "platform/Thread.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

TEST(Thread, RunsItsFunctionAndReportsTheExitCode) {
    platform::Thread thread;
    std::atomic<int> runs{0};
    ASSERT_TRUE(thread.Start([&runs] {
        ++runs;
        return 0xFFFFFFFEu;
    }));
    EXPECT_TRUE(thread.IsStarted());
    EXPECT_TRUE(thread.Join(platform::Infinite));
    EXPECT_FALSE(thread.IsStarted());
    EXPECT_TRUE(thread.HasEnded());
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(thread.ExitCode(), 0xFFFFFFFEu);
}

TEST(Thread, BoundedJoinTimesOutWhileTheThreadRunsAndSucceedsOnceItEnds) {
    // Declared before the thread, so it is destroyed after it. The thread's destructor joins, and
    // until then the function may still use the event.
    platform::AutoResetEvent release;
    platform::Thread thread;
    ASSERT_TRUE(thread.Start([&release] { return release.Wait(platform::Infinite) ? 7u : 0u; }));
    // A join that times out leaves the thread started, so it can be repeated below.
    EXPECT_FALSE(thread.Join(20));
    EXPECT_TRUE(thread.IsStarted());
    EXPECT_FALSE(thread.HasEnded());
    release.Set();
    EXPECT_TRUE(thread.Join(5000));
    EXPECT_EQ(thread.ExitCode(), 7u);
}

TEST(Thread, RefusesASecondStartUntilJoinedThenStartsAgain) {
    platform::AutoResetEvent release;
    platform::Thread thread;
    ASSERT_TRUE(thread.Start([&release] { return release.Wait(platform::Infinite) ? 1u : 0u; }));
    // The refused function leaves no trace: the exit code after the join is 1, from the first one.
    EXPECT_FALSE(thread.Start([] { return 2u; }));
    release.Set();
    ASSERT_TRUE(thread.Join(platform::Infinite));
    EXPECT_EQ(thread.ExitCode(), 1u);
    ASSERT_TRUE(thread.Start([] { return 3u; }));
    ASSERT_TRUE(thread.Join(platform::Infinite));
    EXPECT_EQ(thread.ExitCode(), 3u);
}

TEST(Thread, JoinWithoutAThreadSucceedsAtOnce) {
    platform::Thread thread;
    EXPECT_FALSE(thread.IsStarted());
    // With nothing to wait for, even a zero limit counts as joined.
    EXPECT_TRUE(thread.Join(0));
    EXPECT_FALSE(thread.Start(nullptr));
}

TEST(Thread, DestructorJoinsARunningThread) {
    std::atomic<bool> finished{false};
    {
        // The inner scope destroys the thread while its function may still be waiting. Without the
        // join in the destructor, `finished` could still be false when it is read.
        platform::Thread thread;
        ASSERT_TRUE(thread.Start([&finished] {
            platform::AutoResetEvent never;
            never.Wait(30);
            finished = true;
            return 0u;
        }));
    }
    EXPECT_TRUE(finished.load());
}

} // namespace
