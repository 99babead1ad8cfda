// File timestamps: the recording's wall-clock start plus the bus time, rounded to the nearest
// nanosecond; a time that is not set takes the previous packet's timestamp.

#include "capture/CaptureClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <limits>

#include "usbdk/UsbTime.h"

namespace capture {
namespace {

constexpr std::uint64_t Start = 1'700'000'000'000'000'000ull;

TEST(CaptureClockTest, BusTimesBecomeStartPlusNearestNanosecond) {
    const struct {
        const char* name;
        double seconds;
        std::uint64_t expected;
    } cases[] = {
        {"zero", 0.0, Start},
        {"one ns", 1e-9, Start + 1},
        {"below half a ns", 0.4e-9, Start},
        {"just below the next ns rounds up", 0.1234567896, Start + 123456790},
        {"just above rounds down", 0.1234567894, Start + 123456789},
        {"a day", 86400.000000001, Start + 86400000000001ull},
        {"before the start", -0.000000002, Start - 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureClock clock;
        clock.Begin(Start);
        EXPECT_EQ(clock.Stamp(c.seconds), c.expected);
    }
}

TEST(CaptureClockTest, TimesThatAreNotUsableTakeThePreviousTimestamp) {
    CaptureClock clock;
    clock.Begin(Start);
    EXPECT_EQ(clock.Stamp(usbdk::UnsetTime), Start) << "nothing before: the start";
    EXPECT_EQ(clock.StampAndKeep(0.25), Start + 250000000);
    for (const double bad : {usbdk::UnsetTime, std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(), 2e9, -2e9}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(clock.StampAndKeep(bad), Start + 250000000);
    }
    // Only kept stamps move the previous one.
    EXPECT_EQ(clock.Stamp(0.5), Start + 500000000);
    EXPECT_EQ(clock.Stamp(usbdk::UnsetTime), Start + 250000000);
}

TEST(CaptureClockTest, NeverBefore1970) {
    CaptureClock clock;
    clock.Begin(5);
    EXPECT_EQ(clock.Stamp(-1.0), 0u);
    EXPECT_EQ(clock.Stamp(-5e-9), 0u);
    EXPECT_EQ(clock.Stamp(-4e-9), 1u);
}

TEST(CaptureClockTest, RealtimeIsTheSystemsWallClock) {
    timespec before{};
    ::clock_gettime(CLOCK_REALTIME, &before);
    const std::uint64_t now = CaptureClock::RealtimeNs();
    const auto beforeNs = static_cast<std::uint64_t>(before.tv_sec) * 1000000000ull +
                          static_cast<std::uint64_t>(before.tv_nsec);
    EXPECT_GE(now, beforeNs);
    EXPECT_LT(now - beforeNs, 5000000000ull);
}

// The demonstration analyzer counts time from each frame's start: every SOF at 0.0, its packets
// after it. Hand-worked: frames 1 ms apart, each packet 1 ms later than the frame before's.
TEST(CaptureClockTest, FramesThatRestartTheirTimeFollowOneAnother) {
    CaptureClock clock;
    clock.Begin(Start);
    const struct {
        bool sof;
        double seconds;
        std::uint64_t expected;
    } steps[] = {
        {true, 0.0, Start},            // frame 0
        {false, 10e-6, Start + 10000}, // a packet in it
        {true, 0.0, Start + 1000000},  // frame 1: 1 ms after frame 0
        {false, 10e-6, Start + 1010000},
        {false, 200e-6, Start + 1200000},
        {true, 0.0, Start + 2000000}, // frame 2
        {false, 999e-6, Start + 2999000},
    };
    for (const auto& step : steps) {
        if (step.sof) {
            clock.OnStartOfFrame(step.seconds, 1e-3);
        }
        EXPECT_EQ(clock.StampAndKeep(step.seconds), step.expected) << step.seconds;
    }
}

TEST(CaptureClockTest, SofsOnARunningClockKeepTheirTimes) {
    CaptureClock clock;
    clock.Begin(Start);
    for (int i = 0; i < 20; ++i) {
        const double t = 0.5 + i * 125e-6; // high speed, time since the recording started
        clock.OnStartOfFrame(t, 125e-6);
        EXPECT_EQ(clock.StampAndKeep(t), Start + 500000000ull + 125000ull * i);
    }
    // A SOF whose time goes back later on: one period after the SOF before it.
    clock.OnStartOfFrame(0.1, 125e-6);
    EXPECT_EQ(clock.Stamp(0.1), Start + 500000000ull + 125000ull * 20);
    clock.OnStartOfFrame(usbdk::UnsetTime, 125e-6); // ignored
    EXPECT_EQ(clock.Stamp(0.1), Start + 500000000ull + 125000ull * 20);
}

} // namespace
} // namespace capture
