// Memory figures for the acquisition engine's guards, from /proc texts.

#include "platform/MemoryStatus.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(MemoryStatusTest, ProcessCommitIsPrivateDataPlusStack) {
    // The two lines are added and taken as units of 1024 bytes: (2000 + 132) * 1024 = 2183168.
    // VmPeak is there to show that it does not count.
    const auto bytes = platform::ParseProcessCommittedBytes(
        "Name:\tlattice\nVmPeak:\t  900 kB\nVmData:\t  2000 kB\nVmStk:\t   132 kB\n");
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, (2000u + 132u) * 1024u);
    // Without a VmStk line there is no result at all, not a sum made of VmData alone.
    EXPECT_FALSE(platform::ParseProcessCommittedBytes("VmData:\t 1 kB\n").has_value());
}

TEST(MemoryStatusTest, SystemCommitFollowsTheOvercommitMode) {
    const char* meminfo = "MemTotal:  1000 kB\nMemAvailable: 400 kB\nSwapTotal: 200 kB\n"
                          "SwapFree: 100 kB\nCommitLimit: 700 kB\nCommitted_AS: 650 kB\n";
    // Outside strict mode the total is MemTotal + SwapTotal = 1200 kB and the available part
    // MemAvailable + SwapFree = 500 kB.
    const auto heuristic = platform::ParseSystemCommit(meminfo, false);
    ASSERT_TRUE(heuristic.has_value());
    EXPECT_EQ(heuristic->totalBytes, 1200u * 1024u);
    EXPECT_EQ(heuristic->availableBytes, 500u * 1024u);
    // In strict mode CommitLimit is the total, and CommitLimit - Committed_AS = 700 - 650 = 50 kB
    // is what remains.
    const auto strict = platform::ParseSystemCommit(meminfo, true);
    ASSERT_TRUE(strict.has_value());
    EXPECT_EQ(strict->totalBytes, 700u * 1024u);
    EXPECT_EQ(strict->availableBytes, 50u * 1024u);
    EXPECT_FALSE(platform::ParseSystemCommit("MemTotal: 5 kB\n", false).has_value());
}

TEST(MemoryStatusTest, RealFiguresGrowWithCommittedMemory) {
    const auto before = platform::QueryProcessCommittedBytes();
    ASSERT_TRUE(before.has_value());
    // The block must still be held when the second figure is taken; the read at the end of the
    // test gives it a use after that.
    std::vector<char> block(64 << 20, 1);
    const auto after = platform::QueryProcessCommittedBytes();
    ASSERT_TRUE(after.has_value());
    // Asks for 60 of the 64 MiB, which leaves room for other memory given back between the two
    // readings.
    EXPECT_GE(*after, *before + (60u << 20));
    const auto system = platform::QuerySystemCommit();
    ASSERT_TRUE(system.has_value());
    EXPECT_LE(system->availableBytes, system->totalBytes);
    EXPECT_GT(block[12345], 0);
}

TEST(MemoryStatusTest, OverrideReplacesTheFigures) {
    platform::SetMemoryStatusOverride(platform::MemoryStatusOverride{
        [] { return std::optional<std::uint64_t>(1932735284); },
        [] { return std::optional<platform::SystemCommit>(std::nullopt); }});
    EXPECT_EQ(platform::QueryProcessCommittedBytes(), 1932735284u);
    EXPECT_FALSE(platform::QuerySystemCommit().has_value());
    // The override outlasts this scope, so it is cleared here; otherwise later tests in the
    // process would get the made-up figures.
    platform::SetMemoryStatusOverride(std::nullopt);
    EXPECT_TRUE(platform::QuerySystemCommit().has_value());
}

} // namespace
