#include "hw/common/MemoryGuard.h"

#include "platform/MemoryStatus.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace {

class MemoryGuardTest : public ::testing::Test {
protected:
    void TearDown() override { platform::SetMemoryStatusOverride(std::nullopt); }

    static void SetProcess(std::optional<std::uint64_t> bytes) {
        platform::SetMemoryStatusOverride(
            platform::MemoryStatusOverride{[bytes] { return bytes; }, nullptr});
    }
    static void SetSystem(std::optional<platform::SystemCommit> commit) {
        platform::SetMemoryStatusOverride(
            platform::MemoryStatusOverride{nullptr, [commit] { return commit; }});
    }
};

TEST_F(MemoryGuardTest, ProcessMayCommitNinetyPercentOfTwoGibibytes) {
    struct Case {
        std::optional<std::uint64_t> committed;
        bool goesOn;
    };
    const Case cases[] = {
        {0, true},
        {1932735283, true}, // 90 % of 2 GiB, rounded down
        {1932735283 + 256, false},
        {std::uint64_t{5} << 30, false}, // beyond what 32 bits hold
        {std::nullopt, true},            // unknown: recording goes on
    };
    for (const Case& c : cases) {
        SetProcess(c.committed);
        EXPECT_EQ(CheckProcessMemory(90.0f), c.goesOn) << c.committed.value_or(~0ull);
    }
}

TEST_F(MemoryGuardTest, SystemMayUseNinetyEightPercentOfTheLimitOfItsCommit) {
    struct Case {
        std::optional<platform::SystemCommit> commit;
        bool goesOn;
    };
    constexpr std::uint64_t total = 1000000000;
    const Case cases[] = {
        {platform::SystemCommit{total, total}, true},
        {platform::SystemCommit{total, total - 882000000}, true}, // 88.2 % in use
        {platform::SystemCommit{total, total - 883000000}, false},
        {platform::SystemCommit{total, 0}, false},
        {std::nullopt, true},
    };
    for (const Case& c : cases) {
        SetSystem(c.commit);
        EXPECT_EQ(CheckSystemMemory(90.0f), c.goesOn)
            << (c.commit ? c.commit->availableBytes : ~0ull);
    }
}

} // namespace
