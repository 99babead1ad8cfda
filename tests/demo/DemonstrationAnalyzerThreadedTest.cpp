/*
 * Drives the demonstration analyzer from a tick count that the tests move by hand, and checks how
 * many frames reach the sink and what starting, stopping and releasing do to a recording. The
 * fixture installs the manual clock before it creates the analyzer. A test then starts a
 * recording, advances the clock, waits for the frames now due and stops. Stored elements are read
 * without a lock, so that happens only after the stop, while the sink's counters may be polled
 * during a recording. The last test runs without the manual clock.
 */
#include "CollectingSink.h"

#include "demo/DemonstrationAnalyzer.h"
#include "demo/DemonstrationAnalyzerFactory.h"
#include "platform/ManualTickSource.h"
#include "platform/ScopedTickSource.h"
#include "platform/Sleep.h"
#include "platform/TickCount.h"
#include "usbdk/UsbPid.h"
#include "usbdk/UsbTransactionElement.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

using demotest::CollectingSink;

// A frame is one SOF and thirteen transactions.
constexpr std::size_t ElementsPerFrame = 14;

// Polls until condition holds, for at most five seconds.
bool WaitFor(const std::function<bool()>& condition) {
    // The timeout needs a count that moves by itself: the fixture's clock stands still between
    // Advance calls and would never reach the limit. The unsigned difference below stays right
    // across a wrap.
    const std::uint32_t start = platform::MonotonicTickCount();
    while (!condition()) {
        if (platform::MonotonicTickCount() - start > 5000) {
            return false;
        }
        platform::Sleep(1);
    }
    return true;
}

// Handshake PID of the third transaction of every frame the sink holds (0 when absent).
std::vector<std::uint8_t> ThirdHandshakes(const CollectingSink& sink) {
    std::vector<std::uint8_t> result;
    const auto& elements = sink.Elements();
    // Element 0 of a frame is its SOF, so the third transaction is at offset 3: indexes 3, 17, 31
    // and so on. The bound skips a last frame too short to hold one. Call this only after the
    // recording has stopped.
    for (std::size_t i = 0; i + 3 < elements.size(); i += ElementsPerFrame) {
        const auto& t = static_cast<const usbdk::UsbTransactionElement&>(*elements[i + 3]);
        result.push_back(t.handshake.IsPresent() ? t.handshake.bytes[0] : 0);
    }
    return result;
}

// Member order matters here: clock is built before installed, which refers to it, and is destroyed
// after it. The destructor body ends the recording while the sink and the clock still exist, since
// members are destroyed only after that body.
class DemonstrationRecording : public ::testing::Test {
protected:
    DemonstrationRecording() : installed(clock) {
        analyzer = static_cast<DemonstrationAnalyzer*>(factory.CreateAnalyzer(L""));
    }
    ~DemonstrationRecording() override {
        // Null after a test has released the analyzer itself. Otherwise stopping is fine even if
        // the test already did so, because a second stop does nothing.
        if (analyzer != nullptr) {
            analyzer->StopRecording();
            analyzer->Release();
        }
    }

    // Advances the tick count and waits until the generator has produced the frames now due.
    void AdvanceAndWait(std::uint32_t ms, std::size_t framesExpected) {
        clock.Advance(ms);
        ASSERT_TRUE(WaitFor([&] { return sink.Frames() >= framesExpected; }));
        // The wait above ends as soon as the total is reached, so this pause gives a surplus frame
        // time to show up before the exact comparison. framesExpected is the total since the sink
        // was last cleared, not the increase.
        platform::Sleep(10);
        ASSERT_EQ(sink.Frames(), framesExpected) << "no frame without an elapsed millisecond";
    }

    platform::ManualTickSource clock{0xFFFFFFF0u}; // 16 ms before the tick count wraps
    platform::ScopedTickSource installed;
    DemonstrationAnalyzerFactory factory;
    DemonstrationAnalyzer* analyzer = nullptr;
    CollectingSink sink;
};

TEST_F(DemonstrationRecording, OneFramePerElapsedMillisecondAcrossTheTickCountWrap) {
    analyzer->StartRecording(&sink, nullptr, nullptr);
    EXPECT_TRUE(analyzer->IsRecording());
    // Checked without waiting: Start must have reached the sink by the time StartRecording
    // returns.
    EXPECT_EQ(sink.Starts(), 1);
    platform::Sleep(10);
    EXPECT_EQ(sink.Frames(), 0u);

    // The count goes from 0xFFFFFFF0 to 0x00000010, and the elapsed time must still come out as
    // 32.
    AdvanceAndWait(32, 32); // crosses 2^32
    AdvanceAndWait(1, 33);
    AdvanceAndWait(7, 40);

    analyzer->StopRecording();
    EXPECT_FALSE(analyzer->IsRecording());
    EXPECT_EQ(sink.Stops(), 1);
    EXPECT_EQ(sink.OutsideRecording(), 0);
    EXPECT_EQ(sink.Elements().size(), 40u * ElementsPerFrame);
    EXPECT_EQ(ThirdHandshakes(sink), std::vector<std::uint8_t>(40, usbdk::Pid::Nak));
}

TEST_F(DemonstrationRecording, NakPhaseAlternatesEveryThousandFramesAndRestartsAtFrameZero) {
    analyzer->StartRecording(&sink, nullptr, nullptr);
    // Yields frames 0 to 2000, just enough to enter a third phase: 0-999 NAK, 1000-1999 ACK, 2000
    // NAK again.
    AdvanceAndWait(2001, 2001);
    analyzer->StopRecording();
    const std::vector<std::uint8_t> handshakes = ThirdHandshakes(sink);
    ASSERT_EQ(handshakes.size(), 2001u);
    EXPECT_EQ(handshakes[0], usbdk::Pid::Nak);
    EXPECT_EQ(handshakes[999], usbdk::Pid::Nak);
    EXPECT_EQ(handshakes[1000], usbdk::Pid::Ack);
    EXPECT_EQ(handshakes[1999], usbdk::Pid::Ack);
    EXPECT_EQ(handshakes[2000], usbdk::Pid::Nak);

    // Also resets the start and stop counts, so the ones expected at the end belong to the second
    // recording alone.
    sink.Clear();
    AdvanceAndWait(1000, 0); // not recording: time passes, nothing is generated
    analyzer->StartRecording(&sink, nullptr, nullptr);
    // Exactly one frame is due. If the 1000 idle milliseconds were credited to the new recording,
    // 1001 would arrive.
    AdvanceAndWait(1, 1);
    analyzer->StopRecording();
    EXPECT_EQ(ThirdHandshakes(sink), std::vector<std::uint8_t>{usbdk::Pid::Nak});
    EXPECT_EQ(sink.Starts(), 1);
    EXPECT_EQ(sink.Stops(), 1);
}

TEST_F(DemonstrationRecording, StopInTheMiddleOfABurstJoinsThenStopsOnceAndNothingFollows) {
    analyzer->StartRecording(&sink, nullptr, nullptr);
    clock.Advance(10'000'000); // far more frames than can be generated before the stop
    // Makes sure that the stop arrives after generation has begun, not before the first frame.
    ASSERT_TRUE(WaitFor([&] { return sink.Frames() > 0; }));
    analyzer->StopRecording();
    // Read right after StopRecording returns, so a frame delivered later would show up as a larger
    // size below.
    const std::size_t delivered = sink.Elements().size();
    EXPECT_EQ(sink.Stops(), 1);
    EXPECT_LT(sink.Frames(), 10'000'000u);
    EXPECT_EQ(delivered % ElementsPerFrame, 0u)
        << "the stop is seen between frames, never inside one";

    clock.Advance(100);
    platform::Sleep(20);
    EXPECT_EQ(sink.Elements().size(), delivered);
    EXPECT_EQ(sink.OutsideRecording(), 0);

    analyzer->StopRecording(); // no longer recording: nothing
    EXPECT_EQ(sink.Stops(), 1);
}

TEST_F(DemonstrationRecording, StopWithoutARecordingDoesNothing) {
    analyzer->StopRecording();
    EXPECT_EQ(sink.Stops(), 0);
    EXPECT_FALSE(analyzer->IsRecording());
}

TEST_F(DemonstrationRecording, RefusesANullSinkAndASecondStart) {
    try {
        analyzer->StartRecording(nullptr, nullptr, nullptr);
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "pElmentSink must not be NULL.");
    }
    // The refused call must leave the analyzer idle, or the valid start that follows would be
    // refused as well.
    EXPECT_FALSE(analyzer->IsRecording());

    analyzer->StartRecording(&sink, nullptr, nullptr);
    CollectingSink other;
    try {
        analyzer->StartRecording(&other, nullptr, nullptr);
        FAIL() << "no exception";
    } catch (const std::logic_error& e) {
        // std::invalid_argument is itself a std::logic_error, so the message is what tells this
        // refusal from the one for a null sink.
        EXPECT_STREQ(e.what(), "The acquisition was already running.");
    }
    EXPECT_EQ(other.Starts(), 0);
    // The refused start must not disturb the running recording: its three frames still go to the
    // first sink.
    AdvanceAndWait(3, 3);
    EXPECT_EQ(other.Elements().size(), 0u);
    analyzer->StopRecording();
    EXPECT_EQ(sink.Stops(), 1);
    EXPECT_EQ(other.Stops(), 0);
}

TEST_F(DemonstrationRecording, ReleasingARecordingAnalyzerStopsItFirst) {
    analyzer->StartRecording(&sink, nullptr, nullptr);
    AdvanceAndWait(5, 5);
    analyzer->Release();
    // Keeps the fixture's destructor from using the analyzer after its last reference is gone.
    analyzer = nullptr;
    EXPECT_EQ(sink.Stops(), 1);
    clock.Advance(5);
    platform::Sleep(10);
    EXPECT_EQ(sink.Frames(), 5u);
}

TEST(DemonstrationRecordingRealClock, GeneratesNoMoreFramesThanMillisecondsElapsed) {
    DemonstrationAnalyzerFactory factory;
    usbdk::IUsbAnalyzer* analyzer = factory.CreateAnalyzer(L"");
    CollectingSink sink;
    // Taken before the start, with the end taken after the stop, so the measured span encloses the
    // whole recording and is an upper limit for the frame count.
    const std::uint32_t before = platform::GetTickCount();
    analyzer->StartRecording(&sink, nullptr, nullptr);
    ASSERT_TRUE(WaitFor([&] { return sink.Frames() >= 20; }));
    analyzer->StopRecording();
    const std::uint32_t elapsed = platform::GetTickCount() - before;
    EXPECT_LE(sink.Frames(), elapsed);
    EXPECT_EQ(sink.Elements().size(), sink.Frames() * ElementsPerFrame);
    analyzer->Release();
}

} // namespace
