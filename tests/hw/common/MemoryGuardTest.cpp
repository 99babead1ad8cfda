/*
 * Checks when the memory guards tell a recording to go on or to end. Overrides supply the process
 * and system figures, and a manual tick source supplies the time, so neither the machine's load
 * nor its clock matters. The guards keep their last figure for a while, so a test sets a figure,
 * advances the ticks and only then asks.
 */
#include "hw/common/MemoryGuard.h"

#include "platform/ManualTickSource.h"
#include "platform/MemoryStatus.h"
#include "platform/ScopedTickSource.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace {

class MemoryGuardTest : public ::testing::Test {
protected:
    void TearDown() override { platform::SetMemoryStatusOverride(std::nullopt); }

    // The guards read the figures again once 100 ms have passed.
    void NextTick() { ticks_.Advance(100); }

    static void SetProcess(std::optional<std::uint64_t> bytes) {
        platform::SetMemoryStatusOverride(
            platform::MemoryStatusOverride{[bytes] { return bytes; }, nullptr});
    }
    static void SetSystem(std::optional<platform::SystemCommit> commit) {
        platform::SetMemoryStatusOverride(
            platform::MemoryStatusOverride{nullptr, [commit] { return commit; }});
    }

    // The count starts 16 ticks below the 32-bit wrap, so the first step of 100 crosses it and
    // ends at 84. The source is declared before the object that refers to it and so outlives it.
    platform::ManualTickSource ticks_{0xFFFFFFF0u};
    platform::ScopedTickSource installed_{ticks_};
};

TEST_F(MemoryGuardTest, ProcessMayCommitNinetyPercentOfTwoGibibytes) {
    struct Case {
        std::optional<std::uint64_t> committed;
        bool goesOn;
    };
    // 0.9 * 2147483648 is 1932735283.2. The 5 GiB case guards against truncation: cut to 32 bits
    // it would read as 1 GiB and pass.
    const Case cases[] = {
        {0, true},
        {1932735283, true}, // 90 % of 2 GiB, rounded down
        {1932735283 + 256, false},
        {std::uint64_t{5} << 30, false}, // beyond what 32 bits hold
        {std::nullopt, true},            // unknown: recording goes on
    };
    for (const Case& c : cases) {
        SetProcess(c.committed);
        // Without this step the guard could answer from the figure of the previous case.
        NextTick();
        EXPECT_EQ(CheckProcessMemory(90.0f), c.goesOn) << c.committed.value_or(~0ull);
    }
}

TEST_F(MemoryGuardTest, SystemMayUseNinetyEightPercentOfTheLimitOfItsCommit) {
    struct Case {
        std::optional<platform::SystemCommit> commit;
        bool goesOn;
    };
    constexpr std::uint64_t total = 1000000000;
    // The second number is what is still available. The limit is 98 % of the 90 % passed in, so
    // 88.2 %: 882000000 of 1000000000 in use goes on, 883000000 does not.
    const Case cases[] = {
        {platform::SystemCommit{total, total}, true},
        {platform::SystemCommit{total, total - 882000000}, true}, // 88.2 % in use
        {platform::SystemCommit{total, total - 883000000}, false},
        {platform::SystemCommit{total, 0}, false},
        {std::nullopt, true},
    };
    for (const Case& c : cases) {
        SetSystem(c.commit);
        NextTick();
        EXPECT_EQ(CheckSystemMemory(90.0f), c.goesOn)
            << (c.commit ? c.commit->availableBytes : ~0ull);
    }
}

TEST_F(MemoryGuardTest, FiguresAreReadAgainOnlyOnce100MillisecondsHavePassed) {
    int reads = 0;
    platform::SetMemoryStatusOverride(platform::MemoryStatusOverride{
        [&] {
            ++reads;
            // The first read reports nothing committed and later ones 2 GiB, above the limit, so
            // the answer itself shows which figure was used.
            return std::optional<std::uint64_t>(reads == 1 ? 0 : std::uint64_t{2} << 30);
        },
        nullptr});
    NextTick();
    EXPECT_TRUE(CheckProcessMemory(90.0f));
    EXPECT_TRUE(CheckProcessMemory(90.0f)); // same tick: the first figure still holds
    ticks_.Advance(99);                     // and 99 ms later
    EXPECT_TRUE(CheckProcessMemory(90.0f));
    EXPECT_EQ(reads, 1);
    ticks_.Advance(1);
    EXPECT_FALSE(CheckProcessMemory(90.0f));
    EXPECT_EQ(reads, 2);
    ticks_.Advance(0xFFFFFFFFu); // one tick back (a clock set back): read again, not stuck
    EXPECT_FALSE(CheckProcessMemory(90.0f));
    EXPECT_EQ(reads, 3);
}

} // namespace
