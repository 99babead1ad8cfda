// The "DATAIN" path: overlapped reads posted on a unit's data pipe, their completions on a
// completion port, cancellation, unplugging, injected read faults, overflow and the
// same-host-controller condition, checked through the host's own decoders.

#include "hw/common/HostControllerProbe.h"
#include "sim/KestrelA1Unit.h"
#include "sim/MeridianB6Unit.h"
#include "tests/sim/CountingStream.h"
#include "tests/sim/StreamCheck.h"
#include "tests/sim/UnitFixture.h"

#include <chrono>
#include <memory>
#include <thread>

namespace {

using sim::Family;
using simtest::HostLink;

// Drives a simulated unit's data pipe as a host would: Reader posts overlapped reads and collects
// their completions from a port, while a separate control link on STDUSB starts, stops and probes
// the unit. The tests compare the order, errors and byte counts of the completions and often pass
// the copied transfers to simtest::Decode to judge the stream as a whole. Whether reads are posted
// before or after the start depends on the case checked; reads posted first stay pending until
// there is data. Buffer and slot share one index, so a transfer has to be copied out before that
// index is posted again.
constexpr std::uint32_t kBufferSize = 4096;

// The acquisition engine's resources: a port, a data pipe, N buffers with their slots.
class Reader {
public:
    // Buffers and slots get their final size here and must not be resized later, because posted
    // reads hold pointers into both. The pipe has to be tied to the port before the first Post,
    // since Next looks for completions only there; the key 1 comes back with them.
    Reader(const std::wstring& devicePath, std::size_t count)
        : pipe(devicePath + L"\\DATAIN", platform::FlagOverlapped), buffers(count * kBufferSize),
          slots(count) {
        EXPECT_EQ(pipe.openError, 0u);
        EXPECT_EQ(platform::CreateCompletionPort(port), 0u);
        EXPECT_EQ(platform::AssociateWithCompletionPort(port, pipe.handle, 1), 0u);
    }
    // The body runs before the members are destroyed, so buffers and slots still exist while the
    // pending reads finish. Resetting the handle keeps the pipe member from holding a closed one
    // when its own turn comes.
    ~Reader() {
        platform::CloseHandle(pipe.handle); // pending reads complete with 995 first
        pipe.handle = platform::InvalidHandle;
        platform::CloseHandle(port);
    }

    // Slot i belongs to buffer i, the 4096 bytes from i * 4096, so Post(2) fills bytes 8192 to
    // 12287. The index must be below count, and a slot may be posted again only once its
    // completion has been dequeued. The tests expect ErrorIoPending, not 0, from a read that was
    // accepted.
    platform::ErrorCode Post(std::size_t i) {
        return platform::PostRead(pipe.handle, &buffers[i * kBufferSize], kBufferSize, &slots[i]);
    }
    // A failed ASSERT leaves only this function: the remaining slots are not posted, but the
    // calling test carries on.
    void PostAll() {
        for (std::size_t i = 0; i < slots.size(); ++i) {
            ASSERT_EQ(Post(i), platform::ErrorIoPending);
        }
    }

    struct Done {
        platform::ErrorCode error;
        std::ptrdiff_t index; // -1 on a time-out
        std::uint32_t bytes;
        std::uintptr_t key;
    };
    // Turns the overlapped pointer back into a slot index by subtracting the start of slots, so a
    // pointer to slots[3] gives 3. Failed reads arrive this way too, with their own index and an
    // error, so callers check the error before they use the data.
    Done Next(std::uint32_t timeoutMs = 2000) {
        platform::Completion c;
        const auto error = platform::DequeueCompletion(port, timeoutMs, c);
        return {error, c.overlapped ? c.overlapped - slots.data() : -1, c.bytes, c.key};
    }
    // Returns a copy, which stays valid when the buffer is posted again, and takes only the bytes
    // transferred, as a read may complete short. Not for a time-out: its index of -1 would become
    // a huge offset.
    std::vector<std::uint8_t> Data(const Done& done) const {
        const auto* begin = &buffers[static_cast<std::size_t>(done.index) * kBufferSize];
        return {begin, begin + done.bytes};
    }

    HostLink pipe;
    platform::Handle port = platform::InvalidHandle;
    std::vector<std::uint8_t> buffers;
    std::vector<platform::Overlapped> slots;
};

// Copies the host's own pattern into a vector, the form in which the tests pass a payload to Out.
std::vector<std::uint8_t> Probe() {
    const auto& p = HostControllerProbe::Pattern();
    return {p.begin(), p.end()};
}

class CaptureReadsTest : public simtest::UnitFixture {
protected:
    // Starts the capture the way each family's host does.
    static void StartCapture(Family family, HostLink& control) {
        // Each request must be accepted before the next one goes out. On the B2, request 4 also
        // empties the capture memory, as CaptureRestartTest checks, so it precedes the request
        // that starts the capture. The B6 takes seven values of the same request, in exactly this
        // order.
        switch (family) {
        case Family::KestrelA1:
            ASSERT_EQ(control.Out(0xB1), 0u);
            break;
        case Family::MeridianB2:
            ASSERT_EQ(control.Out(4), 0u);
            ASSERT_EQ(control.Out(2, 1), 0u);
            break;
        case Family::MeridianB6:
            for (const std::uint16_t v : {32, 8, 2, 64, 1, 16, 4}) {
                ASSERT_EQ(control.Out(2, v), 0u);
            }
            break;
        }
    }
};

TEST_F(CaptureReadsTest, FourThousandPostedReadsCompleteInPostingOrderWithDecodableData) {
    const auto unit = Plug({.family = Family::MeridianB2, .pacing = sim::Pacing::Fast});
    HostLink control(unit->DevicePath() + L"\\STDUSB");
    Reader reader(unit->DevicePath(), 4096);
    // All 4096 reads are pending before the first byte is captured, so the i-th completion has to
    // carry index i. No buffer is posted twice, which needs 4096 * 4096 bytes, or 16 MiB.
    reader.PostAll();
    StartCapture(Family::MeridianB2, control);

    std::vector<std::vector<std::uint8_t>> transfers;
    for (std::ptrdiff_t i = 0; i < 4096; ++i) {
        const auto done = reader.Next();
        ASSERT_EQ(done.error, 0u);
        ASSERT_EQ(done.index, i);
        ASSERT_EQ(done.key, 1u);
        ASSERT_EQ(done.bytes, kBufferSize);
        // The count is reported twice, in the dequeued completion and in the slot itself, and both
        // must show a full buffer.
        EXPECT_EQ(reader.slots[static_cast<std::size_t>(i)].bytesTransferred, kBufferSize);
        transfers.push_back(reader.Data(done));
    }
    const auto decoded = simtest::Decode(Family::MeridianB2, transfers);
    EXPECT_FALSE(decoded.ended);
    EXPECT_GT(decoded.elements, 1000u);
}

TEST_F(CaptureReadsTest, ReadsDeliverTheCaptureInOrderWithoutLossOrRepeat) {
    for (const auto pacing : {sim::Pacing::Fast, sim::Pacing::RealTime}) {
        // At 4096 * 1000 bytes per second a real-time unit captures one full buffer per
        // millisecond of bus time, so 256 reads stay quick with either pacing.
        const auto unit = lab->Plug({.family = Family::MeridianB2, .pacing = pacing},
                                    std::make_unique<simtest::CountingStream>(4096.0 * 1000.0));
        HostLink control(unit->DevicePath() + L"\\STDUSB");
        Reader reader(unit->DevicePath(), 64);
        reader.PostAll();
        StartCapture(Family::MeridianB2, control);
        std::uint64_t expected = 0;
        for (int i = 0; i < 256; ++i) {
            const auto done = reader.Next();
            ASSERT_EQ(done.error, 0u);
            ASSERT_GT(done.bytes, 0u);
            // The count runs on across transfers, so the first byte of a read must follow the last
            // byte of the read before it; byte 256 is expected to be 0 again.
            for (const auto b : reader.Data(done)) {
                ASSERT_EQ(b, static_cast<std::uint8_t>(expected)) << "byte " << expected;
                ++expected;
            }
            // Posting the finished slot again keeps 64 reads outstanding, so 256 completions use
            // each slot four times on average.
            ASSERT_EQ(reader.Post(static_cast<std::size_t>(done.index)), platform::ErrorIoPending);
        }
    }
}

TEST_F(CaptureReadsTest, RealTimeUnitCapturesNoFasterThanTheWallClock) {
    constexpr double kRate = 1e6; // bytes per second of bus time
    const auto unit =
        lab->Plug({.family = Family::MeridianB2}, std::make_unique<simtest::CountingStream>(kRate));
    HostLink control(unit->DevicePath() + L"\\STDUSB");
    // The clock is read before the start request and again after the fill level has come back, so
    // elapsed can only be longer than the capture. A slow machine therefore loosens the upper
    // bound instead of breaking it. With 0.07 s elapsed, at most 70001 bytes may be held; the 1.0
    // leaves room for rounding.
    const auto before = std::chrono::steady_clock::now();
    StartCapture(Family::MeridianB2, control);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    // No read is posted in this test, so what the unit holds is all that it has captured so far.
    const auto held = control.InValue(6, 4);
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
    EXPECT_GT(held, 0u);
    EXPECT_LE(static_cast<double>(held), kRate * elapsed + 1.0);
}

TEST_F(CaptureReadsTest, RepostedBuffersKeepTheStreamContinuous) {
    for (const auto family : {Family::KestrelA1, Family::MeridianB6}) {
        const auto unit = Plug({.family = family, .pacing = sim::Pacing::Fast});
        HostLink control(unit->DevicePath() + L"\\STDUSB");
        Reader reader(unit->DevicePath(), 8);
        reader.PostAll();
        StartCapture(family, control);
        std::vector<std::vector<std::uint8_t>> transfers;
        for (int i = 0; i < 64; ++i) {
            const auto done = reader.Next();
            ASSERT_EQ(done.error, 0u);
            // The copy is made before the slot is posted again, because the next read may
            // overwrite the buffer at once. Eight buffers thus supply 64 transfers, which the
            // decoder gets in completion order.
            transfers.push_back(reader.Data(done));
            ASSERT_EQ(reader.Post(static_cast<std::size_t>(done.index)), platform::ErrorIoPending);
        }
        const auto decoded = simtest::Decode(family, transfers);
        EXPECT_FALSE(decoded.ended);
        EXPECT_GT(decoded.elements, 10u) << sim::TraitsOf(family).optionName;
    }
}

TEST_F(CaptureReadsTest, CancelledReadsCompleteWith995AndTakeNoData) {
    const auto unit = Plug({.family = Family::MeridianB2, .pacing = sim::Pacing::Fast});
    Reader reader(unit->DevicePath(), 16);
    reader.PostAll(); // not capturing: the reads stay pending
    // The time-out shows that none of the reads had finished by itself before the cancellation.
    EXPECT_EQ(reader.Next(20).error, platform::WaitTimeout);
    ASSERT_EQ(platform::CancelPendingIo(reader.pipe.handle), 0u);
    for (std::ptrdiff_t i = 0; i < 16; ++i) {
        const auto done = reader.Next();
        EXPECT_EQ(done.error, platform::ErrorOperationAborted);
        EXPECT_EQ(done.index, i);
        EXPECT_EQ(done.bytes, 0u);
    }
    // Sixteen reads give sixteen completions; one more would mean that a read had completed twice.
    EXPECT_EQ(reader.Next(10).error, platform::WaitTimeout);
}

TEST_F(CaptureReadsTest, UnpluggedUnitFailsItsPendingReadsAndNoLongerOpens) {
    const auto unit = Plug({.family = Family::MeridianB6, .pacing = sim::Pacing::Fast});
    HostLink control(unit->DevicePath() + L"\\STDUSB");
    Reader reader(unit->DevicePath(), 4);
    reader.PostAll();
    ASSERT_TRUE(lab->Unplug(unit->DevicePath()));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(reader.Next().error, platform::ErrorDeviceNotConnected);
    }
    // The pipe and the control link were opened before the unplugging, so their handles still
    // exist and report a lost device. A new open looks the path up again and gets
    // ErrorFileNotFound instead.
    EXPECT_EQ(reader.Post(0), platform::ErrorDeviceNotConnected);
    EXPECT_EQ(control.Out(48), platform::ErrorDeviceNotConnected);
    HostLink again(unit->DevicePath());
    EXPECT_EQ(again.openError, platform::ErrorFileNotFound);
}

TEST_F(CaptureReadsTest, UnitUnpluggedAfterNReadsFailsTheRest) {
    const auto unit = Plug({.family = Family::MeridianB2, .pacing = sim::Pacing::Fast});
    // Armed before a read is posted, so that the count starts with the first one: of six reads,
    // three complete with data and three fail.
    unit->UnplugAfterReads(3);
    HostLink control(unit->DevicePath() + L"\\STDUSB");
    Reader reader(unit->DevicePath(), 6);
    reader.PostAll();
    StartCapture(Family::MeridianB2, control);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(reader.Next().error, 0u);
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(reader.Next().error, platform::ErrorDeviceNotConnected);
    }
    // The unit has also left the lab, although the test never called Unplug.
    EXPECT_TRUE(lab->Units().empty());
}

TEST_F(CaptureReadsTest, ReadsCompleteInTheInjectedOrderAndWithInjectedErrors) {
    const auto unit = Plug({.family = Family::MeridianB6, .pacing = sim::Pacing::Fast});
    // The list holds posting indexes counted from 0 and covers the first four completions; later
    // reads follow in posting order.
    unit->CompleteReadsOutOfOrder({0, 2, 1, 3});
    // This count starts at 1, unlike the list above: the sixth read fails, which is index 5 in the
    // expected errors.
    unit->FailRead(6, platform::ErrorGenFailure);
    HostLink control(unit->DevicePath() + L"\\STDUSB");
    Reader reader(unit->DevicePath(), 8);
    reader.PostAll();
    StartCapture(Family::MeridianB6, control);
    std::vector<std::ptrdiff_t> order;
    std::vector<platform::ErrorCode> errors;
    for (int i = 0; i < 8; ++i) {
        const auto done = reader.Next();
        order.push_back(done.index);
        errors.push_back(done.error);
    }
    EXPECT_EQ(order, (std::vector<std::ptrdiff_t>{0, 2, 1, 3, 4, 5, 6, 7}));
    EXPECT_EQ(errors,
              (std::vector<platform::ErrorCode>{0, 0, 0, 0, 0, platform::ErrorGenFailure, 0, 0}));
}

TEST_F(CaptureReadsTest, UnreadCaptureOverflowsAndTheUnitStops) {
    const auto unit = Plug({.family = Family::MeridianB2, .captureCapacity = 4096});
    HostLink control(unit->DevicePath() + L"\\STDUSB");
    StartCapture(Family::MeridianB2, control);
    // Polls for up to 400 * 5 ms, about 2 s, and leaves as soon as the flag is set. The assertion
    // after the loop separates an overflow from a wait that ran out.
    for (int i = 0; i < 400 && !unit->Overflowed(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(unit->Overflowed());
    EXPECT_FALSE(unit->Capturing());
    const auto held = control.InValue(6, 4); // buffer usage in bytes
    // The unit may stop up to 199 bytes short of its capacity but may not exceed it. The overflow
    // report is part of this amount: the reads below fetch exactly these bytes, and the decoder
    // finds the status in them.
    EXPECT_GT(held, 4096u - 200u);
    EXPECT_LE(held, 4096u);

    Reader reader(unit->DevicePath(), 2);
    reader.PostAll();
    std::vector<std::vector<std::uint8_t>> transfers;
    std::uint64_t total = 0;
    // Counts bytes, not reads, because a read may complete short. Every finished slot is posted
    // again, so both reads are pending when the loop ends and the time-out check after it means
    // something.
    while (total < held) {
        const auto done = reader.Next();
        ASSERT_EQ(done.error, 0u);
        transfers.push_back(reader.Data(done));
        total += done.bytes;
        ASSERT_EQ(reader.Post(static_cast<std::size_t>(done.index)), platform::ErrorIoPending);
    }
    EXPECT_EQ(total, held);
    EXPECT_EQ(reader.Next(20).error, platform::WaitTimeout); // nothing after the report
    const auto decoded = simtest::Decode(Family::MeridianB2, transfers);
    EXPECT_TRUE(decoded.ended);
    EXPECT_EQ(decoded.status, usbdk::AnalyzerStatus::Overflow);
}

TEST_F(CaptureReadsTest, IdleBusCompletesAReadWithWhatIsThere) {
    const auto unit = Plug({.family = Family::MeridianB2, .scenario = "idle"});
    HostLink control(unit->DevicePath() + L"\\STDUSB");
    Reader reader(unit->DevicePath(), 1);
    reader.PostAll();
    StartCapture(Family::MeridianB2, control);
    // The read is thus still pending, and its later completion can be put down to the probe.
    EXPECT_EQ(reader.Next(30).error, platform::WaitTimeout); // nothing on the bus
    // With this condition set, a probe makes the unit put data into the stream although the bus is
    // idle. That is far less than 4096 bytes, so the read has to complete partly filled instead of
    // waiting for a full buffer.
    unit->SetSameHostController(true);
    ASSERT_EQ(control.Out(8, 0, 0, Probe()), 0u);
    const auto done = reader.Next(1000);
    ASSERT_EQ(done.error, 0u);
    EXPECT_GT(done.bytes, 20u);
    EXPECT_LT(done.bytes, kBufferSize);
}

// Tells how a family receives the probe: the A1 takes 16 bytes with request 0xB4, the B2 and B6
// take 17 bytes with requests 8 and 52.
struct SameHostCase {
    Family family;
    std::uint8_t probeRequest;
    std::uint16_t probeLength;
};

class SameHostTest : public CaptureReadsTest, public ::testing::WithParamInterface<SameHostCase> {};

TEST_P(SameHostTest, ProbeOnASharedHostControllerEndsTheRecording) {
    const auto& c = GetParam();
    // The run with false is the counter-check: the same probe must leave the recording running
    // when the controller is not shared.
    for (const bool shared : {false, true}) {
        const auto unit =
            Plug({.family = c.family, .pacing = sim::Pacing::Fast, .sameHostController = shared});
        HostLink control(unit->DevicePath() + L"\\STDUSB");
        StartCapture(c.family, control);
        // A length of 17 selects the host's real pattern; the 16 bytes for the A1 are plain
        // filler.
        auto probe = c.probeLength == 17 ? Probe() : std::vector<std::uint8_t>(c.probeLength, 0x5A);
        ASSERT_EQ(control.Out(c.probeRequest, 0, 0, probe), 0u);
        Reader reader(unit->DevicePath(), 4);
        reader.PostAll();
        std::vector<std::vector<std::uint8_t>> transfers;
        // The end of the recording has to show up within the first four transfers, and the reads
        // themselves still succeed, since the condition is reported in the data and not as a read
        // error.
        for (int i = 0; i < 4; ++i) {
            const auto done = reader.Next();
            ASSERT_EQ(done.error, 0u);
            transfers.push_back(reader.Data(done));
        }
        const auto decoded = simtest::Decode(c.family, transfers);
        EXPECT_EQ(decoded.ended, shared) << sim::TraitsOf(c.family).optionName;
        EXPECT_EQ(decoded.status, shared ? usbdk::AnalyzerStatus::SameHostController
                                         : usbdk::AnalyzerStatus::NoError);
    }
}

INSTANTIATE_TEST_SUITE_P(Families, SameHostTest,
                         ::testing::Values(SameHostCase{Family::KestrelA1, 0xB4, 16},
                                           SameHostCase{Family::MeridianB2, 8, 17},
                                           SameHostCase{Family::MeridianB6, 52, 17}));

TEST_F(CaptureReadsTest, ForcedOverflowIsReportedInTheStream) {
    const auto unit = Plug({.family = Family::KestrelA1, .pacing = sim::Pacing::Fast});
    HostLink control(unit->DevicePath() + L"\\STDUSB");
    StartCapture(Family::KestrelA1, control);
    unit->ForceOverflow();
    EXPECT_FALSE(unit->Capturing());
    // The read is posted only after the capture has stopped, so the report must have been kept in
    // the unit, and a single read has to bring it.
    Reader reader(unit->DevicePath(), 1);
    reader.PostAll();
    const auto done = reader.Next();
    ASSERT_EQ(done.error, 0u);
    const auto decoded = simtest::Decode(Family::KestrelA1, {reader.Data(done)});
    EXPECT_EQ(decoded.status, usbdk::AnalyzerStatus::Overflow);
}

TEST_F(CaptureReadsTest, CaptureNeedsAConfiguredFpga) {
    const auto unit = Plug({.family = Family::KestrelA1, .fpga = sim::FpgaPreload::None});
    HostLink control(unit->DevicePath() + L"\\STDUSB");
    // Sent directly because StartCapture asserts success, while here the start request must be
    // refused and leave the unit idle.
    EXPECT_EQ(control.Out(0xB1), platform::ErrorGenFailure);
    EXPECT_FALSE(unit->Capturing());
}

} // namespace

// What the host sends to stop a capture, then to prepare the next one, per family.
struct RestartCase {
    // Becomes the last part of the test's name, so it must be unique among the cases and hold only
    // characters that a test name allows.
    const char* name;
    Family family;
    std::vector<std::pair<std::uint8_t, std::uint16_t>> stop;    // request, value
    std::vector<std::pair<std::uint8_t, std::uint16_t>> prepare; // request, value
};

class CaptureRestartTest : public CaptureReadsTest,
                           public ::testing::WithParamInterface<RestartCase> {};

// A stopped unit keeps what it captured for the host to read; preparing the next capture
// empties its memory, so that the reads posted before the start get nothing of the last one.
TEST_P(CaptureRestartTest, PreparingANewCaptureEmptiesTheCaptureMemory) {
    const auto& c = GetParam();
    const auto unit = Plug({.family = c.family});
    HostLink control(unit->DevicePath() + L"\\STDUSB");
    StartCapture(c.family, control);
    // The 30 s only bound the wait on a slow machine; the loop ends with the first buffered byte.
    // If none arrives, the check for buffered bytes after the stop fails, so the test does not
    // hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (unit->BufferedBytes() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (const auto& [request, value] : c.stop) {
        ASSERT_EQ(control.Out(request, value), 0u);
    }
    EXPECT_FALSE(unit->Capturing());
    // Without this check the test could pass with a memory that had been empty all along.
    EXPECT_GT(unit->BufferedBytes(), 0u);

    // For the A1 both lists hold the same request 0xB2: the first one ends the capture and keeps
    // the data, the second reaches a stopped unit and empties the memory.
    for (const auto& [request, value] : c.prepare) {
        ASSERT_EQ(control.Out(request, value), 0u);
    }
    EXPECT_EQ(unit->BufferedBytes(), 0u);
    Reader reader(unit->DevicePath(), 1);
    reader.PostAll();
    EXPECT_EQ(reader.Next(50).error, platform::WaitTimeout);
}

INSTANTIATE_TEST_SUITE_P(
    Families, CaptureRestartTest,
    ::testing::Values(RestartCase{"KestrelA1", Family::KestrelA1, {{0xB2, 0}}, {{0xB2, 0}}},
                      RestartCase{"MeridianB2", Family::MeridianB2, {{3, 0}}, {{4, 0}}},
                      RestartCase{
                          "MeridianB6", Family::MeridianB6, {{2, 8}, {2, 2}}, {{48, 0}, {2, 32}}}),
    [](const auto& info) { return std::string(info.param.name); });
