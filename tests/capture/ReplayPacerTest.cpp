// The replay's pacing against a hand-driven tick count, and the --replay-speed values.

#include "capture/ReplayPacer.h"
#include "capture/ReplayOptions.h"
#include "platform/ManualTickSource.h"
#include "platform/ScopedTickSource.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using capture::ReplayPacer;

struct PaceCase {
    double factor;
    double busSeconds;
    std::uint64_t dueAfterMs; // the first tick count (from Start) at which it is due
};

// A record at bus time t is due t * 1000 / factor milliseconds after Start, rounded up to
// the next whole millisecond.
const PaceCase PaceCases[] = {
    {1.0, 0.0, 0},    {1.0, 0.010, 10},   {1.0, 0.0105, 11}, {1.0, 2.5, 2500},
    {0.5, 0.010, 20}, {2.0, 0.010, 5},    {2.0, 0.0001, 1},  {0.01, 0.001, 100},
    {1000.0, 1.0, 1}, {1000.0, 10.0, 10}, {1.0, -0.5, 0}, // a time before the first record
};

class PacerAgainstManualClock : public ::testing::TestWithParam<PaceCase> {};

TEST_P(PacerAgainstManualClock, NothingIsDueBeforeItsTime) {
    const PaceCase& c = GetParam();
    // Near the wrap of the 32-bit count, so every case also crosses it.
    platform::ManualTickSource clock(0xFFFFFFFFu - 3);
    platform::ScopedTickSource installed(clock);
    ReplayPacer pacer(c.factor);
    pacer.Start();
    if (c.dueAfterMs > 0) {
        EXPECT_EQ(pacer.MillisecondsUntil(c.busSeconds), c.dueAfterMs);
        clock.Advance(static_cast<std::uint32_t>(c.dueAfterMs - 1));
        EXPECT_EQ(pacer.MillisecondsUntil(c.busSeconds), 1u);
        clock.Advance(1);
    }
    EXPECT_EQ(pacer.MillisecondsUntil(c.busSeconds), 0u);
    clock.Advance(5000);
    EXPECT_EQ(pacer.MillisecondsUntil(c.busSeconds), 0u);
}

INSTANTIATE_TEST_SUITE_P(Factors, PacerAgainstManualClock, ::testing::ValuesIn(PaceCases));

TEST(ReplayPacer, AsFastAsPossibleNeverWaitsAndTheClockIsNotNeeded) {
    platform::ManualTickSource clock(100);
    platform::ScopedTickSource installed(clock);
    ReplayPacer pacer(capture::ReplayOptions::AsFastAsPossible);
    pacer.Start();
    EXPECT_EQ(pacer.MillisecondsUntil(1e6), 0u);
    EXPECT_EQ(pacer.BusSecondsElapsed(), 0.0);
}

TEST(ReplayPacer, BusTimeFollowsTheClockTimesTheFactor) {
    platform::ManualTickSource clock(0xFFFFFF00u);
    platform::ScopedTickSource installed(clock);
    ReplayPacer pacer(2.0);
    pacer.Start();
    clock.Advance(1500); // crosses 2^32
    EXPECT_DOUBLE_EQ(pacer.BusSecondsElapsed(), 3.0);
    // A time far beyond any clock (a damaged timestamp) waits and does not overflow.
    EXPECT_GT(pacer.MillisecondsUntil(1e300), 1'000'000'000u);
}

struct SpeedText {
    const char* text;
    std::optional<double> factor;
};

const SpeedText SpeedTexts[] = {
    {"max", 0.0},
    {"1", 1.0},
    {"0.5", 0.5},
    {"2", 2.0},
    {"0.01", 0.01},
    {"1000", 1000.0},
    {"0.009", std::nullopt},
    {"1000.5", std::nullopt},
    {"0", std::nullopt},
    {"", std::nullopt},
    {"-1", std::nullopt},
    {"1e2", std::nullopt},
    {"MAX", std::nullopt},
    {" 1", std::nullopt},
    {"inf", std::nullopt},
    {"nan", std::nullopt},
    {"0x10", std::nullopt},
    {"1.", std::nullopt},
    {"99999999999999999999999999", std::nullopt},
};

TEST(ParseReplaySpeed, TakesMaxOrAFactorFromAHundredthToAThousand) {
    for (const SpeedText& c : SpeedTexts) {
        EXPECT_EQ(capture::ParseReplaySpeed(c.text), c.factor) << '"' << c.text << '"';
    }
}

} // namespace
