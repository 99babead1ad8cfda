/*
 * Runs KestrelA1Analyzer against a simulated unit and checks what reaches the sink and the status
 * callback, and in which state analyzer and unit are left. The fixture plugs the unit into a
 * DeviceLab, holds one reference on the analyzer and passes the same sink and log to each start.
 * Elements arrive from a thread of the recording, so tests poll with WaitFor before they stop or
 * check. Driver, memory figures and tick source are replaced for the whole process and have to be
 * put back after a test.
 */
#include "hw/kestrel/KestrelA1Analyzer.h"

#include "KestrelA1RecordingSupport.h"
#include "hw/common/AcquisitionEngine.h"
#include "hw/common/CPnpException.h"
#include "platform/DeviceDriver.h"
#include "platform/ManualTickSource.h"
#include "platform/MemoryStatus.h"
#include "platform/ScopedTickSource.h"
#include "platform/SystemErrors.h"
#include "platform/TextEncoding.h"
#include "sim/DeviceLab.h"
#include "sim/DriverRequest.h"
#include "sim/KestrelA1Unit.h"
#include "usbdk/UsbTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using recording_test::RecordingSink;
using recording_test::StatusLog;
using recording_test::WaitFor;
using usbdk::AnalyzerStatus;

// Memory figures far from both guards, so that the real process (a sanitizer's shadow memory
// included) does not decide a test.
platform::MemoryStatusOverride ModestMemory() {
    // The process figure is 64 MiB, about 3 % of the 2 GiB that the process guard is measured
    // against.
    return {[] { return std::optional<std::uint64_t>(64u << 20); },
            [] {
                return std::optional<platform::SystemCommit>({8ull << 30, 6ull << 30});
            }};
}

class KestrelA1AnalyzerTest : public ::testing::Test {
protected:
    void SetUp() override {
        lab_->Install();
        platform::SetMemoryStatusOverride(ModestMemory());
    }
    void TearDown() override {
        // Null when the test plugged no unit or released the analyzer itself. The release comes
        // before the driver is cleared, because destroying a recording analyzer stops it, and that
        // still needs the unit.
        if (analyzer_) {
            analyzer_->Release();
        }
        platform::SetMemoryStatusOverride(std::nullopt);
        platform::SetDeviceDriver(nullptr);
    }

    // Plugs a unit and creates its analyzer. Family and serial in the given config are
    // overwritten, and the cast below relies on that family. Meant for one call per test: a second
    // would replace analyzer_ without releasing the first.
    std::shared_ptr<sim::KestrelA1Unit> Plug(sim::UnitConfig config = {}) {
        config.family = sim::Family::KestrelA1;
        config.serial = L"A1-0001";
        unit_ = std::static_pointer_cast<sim::KestrelA1Unit>(lab_->Plug(config));
        analyzer_ = new KestrelA1Analyzer(unit_->DevicePath());
        // Takes the one reference that TearDown, or the test itself, gives back with Release.
        analyzer_->AddRef();
        return unit_;
    }

    std::shared_ptr<sim::KestrelA1Unit> PlugFast(sim::UnitConfig config = {}) {
        config.pacing = sim::Pacing::Fast;
        return Plug(config);
    }

    // Sink and log are shared by every start in a test, so their counts add up over several
    // recordings.
    void Start() { analyzer_->StartRecording(&sink_, &StatusLog::Callback, &log_); }

    bool WaitForElements(std::size_t count) {
        return WaitFor([&] { return sink_.Count() >= count; });
    }

    // Counts the host-to-device control transfers that carry this request code; those that read
    // from the unit are left out.
    std::size_t CountSent(std::uint8_t request) const {
        std::size_t n = 0;
        for (const auto& r : unit_->Requests()) {
            if (r.ioControlCode == sim::IoctlControlTransfer && r.setup.request == request &&
                !r.setup.IsIn()) {
                ++n;
            }
        }
        return n;
    }

    std::shared_ptr<sim::DeviceLab> lab_ = std::make_shared<sim::DeviceLab>();
    std::shared_ptr<sim::KestrelA1Unit> unit_;
    KestrelA1Analyzer* analyzer_ = nullptr;
    RecordingSink sink_;
    StatusLog log_;
};

TEST_F(KestrelA1AnalyzerTest, FullSpeedScenarioArrivesInTimeOrderAndNothingAfterStop) {
    PlugFast({.scenario = "full-speed-mouse"});
    Start();
    ASSERT_TRUE(WaitForElements(3000));
    analyzer_->StopRecording();

    EXPECT_EQ(sink_.starts, 1);
    EXPECT_EQ(sink_.stops, 1);
    EXPECT_EQ(sink_.outsideRecording, 0);
    EXPECT_TRUE(log_.Reports().empty());
    EXPECT_FALSE(unit_->Capturing());
    EXPECT_GE(unit_->ProbesReceived(), 1u);

    // Lies below the first real time, so the first timed element passes the order check.
    double previous = -1.0;
    std::size_t timed = 0;
    for (const auto* element : sink_.Elements()) {
        const double t = element->GetTime();
        // Elements without a time have no place in the order and would upset the comparison.
        if (t == usbdk::UnsetTime) {
            continue;
        }
        ++timed;
        // Equal times are allowed; only a step back fails.
        ASSERT_GE(t, previous) << "element " << timed;
        previous = t;
    }
    // Keeps the order check from passing merely because most elements were skipped as untimed.
    EXPECT_GE(timed, 3000u);

    // The recording is over: a unit that keeps capturing changes nothing in the sink.
    const std::size_t delivered = sink_.Count();
    analyzer_->StopRecording();
    EXPECT_EQ(sink_.Count(), delivered);
    EXPECT_EQ(sink_.stops, 1);
}

TEST_F(KestrelA1AnalyzerTest, RecordsAgainAfterStopOnTheReopenedUnit) {
    Plug();
    Start();
    ASSERT_TRUE(WaitForElements(100));
    analyzer_->StopRecording();
    // Read after the stop, when the count no longer grows. As the sink keeps counting, the second
    // recording has to reach this number plus 100.
    const std::size_t first = sink_.Count();

    Start();
    ASSERT_TRUE(WaitForElements(first + 100));
    analyzer_->StopRecording();
    EXPECT_EQ(sink_.starts, 2);
    EXPECT_EQ(sink_.stops, 2);
    EXPECT_TRUE(log_.Reports().empty());
}

// Conditions that end a recording from within: what is reported, and the analyzer state after.
struct SelfEndCase {
    const char* name;
    sim::UnitConfig config;
    // Null when the config alone makes the recording end, as for SameHostController.
    std::function<void(sim::KestrelA1Unit&)> provoke; // after the first elements arrived
    AnalyzerStatus status;
    std::wstring detail; // empty: no detail text
    // Decides which exception a second start must give and whether a restart is tried at the end.
    bool unitStaysPlugged;
};

// The fixture is already a Test, so the parameter comes in through WithParamInterface;
// TestWithParam would add a second Test base.
class KestrelA1SelfEndTest : public KestrelA1AnalyzerTest,
                             public ::testing::WithParamInterface<SelfEndCase> {};

TEST_P(KestrelA1SelfEndTest, ReportsOnceEndsByItselfAndRefusesAStartUntilStopped) {
    const SelfEndCase& c = GetParam();
    // Real-time pacing keeps the unit's memory nearly empty, so what the unit reports reaches
    // the host at once instead of behind megabytes of captured traffic.
    Plug(c.config);
    Start();
    if (c.provoke) {
        ASSERT_TRUE(WaitForElements(50));
        c.provoke(*unit_);
    }
    // StopRecording has not been called yet, so only the recording itself can have brought this
    // about.
    ASSERT_TRUE(WaitFor([&] { return analyzer_->HasAcquisitionEnded(); }));

    const auto reports = log_.Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].code, c.status);
    EXPECT_EQ(reports[0].hasDetail, !c.detail.empty());
    EXPECT_EQ(reports[0].detail, c.detail);
    EXPECT_FALSE(unit_->Capturing());

    // A vanished unit cannot be reopened, which is found before the running thread.
    try {
        Start();
        ADD_FAILURE() << "a second start was accepted";
    } catch (const std::logic_error& e) {
        EXPECT_TRUE(c.unitStaysPlugged);
        EXPECT_STREQ(e.what(), "The acquisition was already running.");
    } catch (const std::runtime_error& e) {
        EXPECT_FALSE(c.unitStaysPlugged);
        EXPECT_STREQ(e.what(), "The object was not properly created.");
    }
    // Still needed after a recording that ended by itself: until this call a new start is refused.
    analyzer_->StopRecording();
    EXPECT_EQ(sink_.starts, 1);
    EXPECT_EQ(sink_.stops, 1);
    EXPECT_EQ(sink_.outsideRecording, 0);

    if (c.unitStaysPlugged) {
        // The thread closed the device object; the next start opens it again.
        unit_->SetSameHostController(false);
        Start();
        EXPECT_TRUE(WaitFor([&] { return unit_->Capturing(); }));
        analyzer_->StopRecording();
    }
}

// Builds the expected detail from the error code through CPnpException, so that no message wording
// is written into the table.
std::wstring TextOf(std::int32_t error) {
    return CPnpException(error, 0).GetMessageText();
}

// Overflow and SameHostController are reported without detail, while a FatalError carries the text
// of its error code. Unplugged is the one case that ends with false, so it expects the
// runtime_error from the second start and skips the restart.
INSTANTIATE_TEST_SUITE_P(
    Conditions, KestrelA1SelfEndTest,
    ::testing::Values(
        SelfEndCase{"Overflow",
                    {},
                    [](sim::KestrelA1Unit& u) { u.ForceOverflow(); },
                    AnalyzerStatus::Overflow,
                    L"",
                    true},
        SelfEndCase{"SameHostController",
                    {.sameHostController = true},
                    nullptr,
                    AnalyzerStatus::SameHostController,
                    L"",
                    true},
        SelfEndCase{"ReadError",
                    {},
                    [](sim::KestrelA1Unit& u) { u.FailRead(1, platform::ErrorGenFailure); },
                    AnalyzerStatus::FatalError,
                    TextOf(platform::ErrorGenFailure),
                    true},
        // The end requests fail on the vanished unit: their error, that of reopening the
        // unit's path, is the one report; the failed reads' error is not reported.
        SelfEndCase{"Unplugged",
                    {},
                    [](sim::KestrelA1Unit& u) { u.Unplug(); },
                    AnalyzerStatus::FatalError,
                    TextOf(platform::ErrorFileNotFound),
                    false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KestrelA1AnalyzerTest, ProcessMemoryGuardStopsTheUnitWithOutOfMemoryOnly) {
    Plug();
    // 90 % of 2 GiB is 1 932 735 283 bytes.
    std::atomic<std::uint64_t> committed{1932735283};
    // The system figures stay modest, so only the process guard can end this recording.
    platform::SetMemoryStatusOverride(platform::MemoryStatusOverride{
        [&] { return std::optional<std::uint64_t>(committed.load()); },
        ModestMemory().systemCommit});
    Start();
    ASSERT_TRUE(WaitForElements(50));
    EXPECT_FALSE(analyzer_->HasAcquisitionEnded());
    committed = 1932735283 + 256;
    ASSERT_TRUE(WaitFor([&] { return analyzer_->HasAcquisitionEnded(); }));

    const auto reports = log_.Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].code, AnalyzerStatus::OutOfMemory);
    EXPECT_FALSE(reports[0].hasDetail);
    EXPECT_FALSE(unit_->Capturing());
    analyzer_->StopRecording();
}

// A driver that passes everything to the lab and keeps the books of the reads on "DATAIN":
// how many it accepted and how each came back.
class ReadBookkeepingDriver : public platform::DeviceDriver {
public:
    explicit ReadBookkeepingDriver(std::shared_ptr<sim::DeviceLab> lab) : lab_(std::move(lab)) {}

    platform::ErrorCode EnumerateInterfaces(const usbdk::Guid& interfaceClass,
                                            std::vector<std::wstring>& paths) override {
        return lab_->EnumerateInterfaces(interfaceClass, paths);
    }

    platform::ErrorCode Open(const std::wstring& path, std::uint32_t access, std::uint32_t share,
                             std::uint32_t flags, platform::ReadCompletion& completion,
                             std::unique_ptr<platform::DriverFile>& file) override {
        // Only the data-in pipe is counted; other opens go to the lab with the caller's own
        // completion object.
        const bool dataIn = path.ends_with(L"\\DATAIN");
        auto& target = dataIn ? static_cast<platform::ReadCompletion&>(completions_) : completion;
        if (dataIn) {
            // Set before the lab opens the file, so that no completion can find next still null.
            completions_.next = &completion;
        }
        std::unique_ptr<platform::DriverFile> inner;
        const platform::ErrorCode error = lab_->Open(path, access, share, flags, target, inner);
        if (error == platform::ErrorSuccess) {
            // The wrapper keeps a reference to this driver's counter, so the driver must outlive
            // the files it hands out. On failure the caller's file is left untouched.
            file = dataIn ? std::make_unique<CountingFile>(std::move(inner), accepted)
                          : std::move(inner);
        }
        return error;
    }

    std::atomic<std::uint64_t> accepted{0};
    std::uint64_t Completed() const { return completions_.completed; }
    std::uint64_t Cancelled() const { return completions_.cancelled; }

private:
    // Stands between the lab and the real receiver. One object serves each "DATAIN" open, so the
    // counts run on when the pipe is reopened, and completions go to the receiver of the latest
    // open.
    struct Completions : platform::ReadCompletion {
        void Complete(platform::Overlapped* overlapped, platform::ErrorCode error,
                      std::uint32_t bytes) override {
            // Counted before it is passed on: once the receiver has seen its last read, the stop
            // may return and the test compare the totals.
            ++completed;
            if (error == platform::ErrorOperationAborted) {
                ++cancelled;
            }
            next->Complete(overlapped, error, bytes);
        }
        platform::ReadCompletion* next = nullptr;
        std::atomic<std::uint64_t> completed{0};
        std::atomic<std::uint64_t> cancelled{0};
    };

    class CountingFile : public platform::DriverFile {
    public:
        CountingFile(std::unique_ptr<platform::DriverFile> inner,
                     std::atomic<std::uint64_t>& accepted)
            : inner_(std::move(inner)), accepted_(accepted) {}
        platform::ErrorCode IoControl(std::uint32_t code, const void* in, std::uint32_t inSize,
                                      void* out, std::uint32_t outSize,
                                      std::uint32_t& returned) override {
            return inner_->IoControl(code, in, inSize, out, outSize, returned);
        }
        platform::ErrorCode PostRead(void* buffer, std::uint32_t size,
                                     platform::Overlapped* overlapped) override {
            ++accepted_; // counted first: the read may complete inside the call
            const platform::ErrorCode error = inner_->PostRead(buffer, size, overlapped);
            // A refused read gets no completion, so it is taken out of the count again; otherwise
            // accepted and completed could never match.
            if (error != platform::ErrorSuccess) {
                --accepted_;
            }
            return error;
        }
        void CancelReads() override { inner_->CancelReads(); }

    private:
        std::unique_ptr<platform::DriverFile> inner_;
        std::atomic<std::uint64_t>& accepted_;
    };

    std::shared_ptr<sim::DeviceLab> lab_;
    Completions completions_;
};

TEST_F(KestrelA1AnalyzerTest, StopWhileReadsArePendingTakesEveryReadBackBeforeFreeing) {
    auto books = std::make_shared<ReadBookkeepingDriver>(lab_);
    // Must be in place before the unit is opened for recording, or the data-in reads would bypass
    // the books.
    platform::SetDeviceDriver(books);
    // Real-time pacing: the bus is slow, so nearly every read is still pending at the stop.
    Plug({.scenario = "full-speed-mouse"});
    Start();
    // Waits until a full set of ReadCount reads has been handed to the driver, so that the stop
    // meets a loaded queue.
    ASSERT_TRUE(WaitFor([&] { return books->accepted >= AcquisitionEngine::ReadCount; }));
    ASSERT_TRUE(WaitForElements(1));
    analyzer_->StopRecording();

    // Equality right after StopRecording means that no read is still out, which could otherwise
    // write into a freed buffer.
    EXPECT_EQ(books->Completed(), books->accepted.load());
    // Up to 64 reads of the set may have come back with data before the cancellation reached them.
    EXPECT_GE(books->Cancelled(), AcquisitionEngine::ReadCount - 64);
    EXPECT_TRUE(log_.Reports().empty());
}

TEST_F(KestrelA1AnalyzerTest, ProbeEveryFiveHundredTicksAcrossTheWrapOfTheTickCount) {
    // Outlives the recording: the thread may still be reading it when it is uninstalled.
    platform::ManualTickSource ticks(0xFFFFFF00u);
    // Held in an optional so that the test can uninstall it before the end of the scope.
    std::optional<platform::ScopedTickSource> installed(std::in_place, ticks);
    PlugFast();
    Start();
    ASSERT_TRUE(WaitFor([&] { return unit_->ProbesReceived() >= 1; }));

    // Lets the loop make many more passes at a standing tick count.
    const auto passes = [&] {
        const std::uint64_t from = unit_->ReadsCompleted();
        return WaitFor([&] { return unit_->ReadsCompleted() >= from + 300; });
    };
    ASSERT_TRUE(passes());
    EXPECT_EQ(unit_->ProbesReceived(), 1u);
    ticks.Advance(499); // crosses 2^32
    ASSERT_TRUE(passes());
    EXPECT_EQ(unit_->ProbesReceived(), 1u);
    ticks.Advance(1);
    EXPECT_TRUE(WaitFor([&] { return unit_->ProbesReceived() >= 2; }));
    // The second probe restarts the interval, so further passes at the same tick count must not
    // send a third.
    ASSERT_TRUE(passes());
    EXPECT_EQ(unit_->ProbesReceived(), 2u);

    installed.reset(); // the real clock again, so that the stop event is looked at
    analyzer_->StopRecording();
    EXPECT_EQ(sink_.stops, 1);
}

TEST_F(KestrelA1AnalyzerTest, BareUnitGetsFirmwareAndFpgaThenRecords) {
    Plug({.firmwareRunning = false, .fpga = sim::FpgaPreload::None});
    ASSERT_FALSE(unit_->FirmwareRunning());
    Start();
    // Checked without waiting: firmware and FPGA have to be loaded by the time StartRecording
    // returns.
    EXPECT_TRUE(unit_->FirmwareRunning());
    EXPECT_TRUE(unit_->FpgaConfigured());
    EXPECT_EQ(analyzer_->GetProductName(), L"USB Kestrel A1");
    EXPECT_TRUE(WaitForElements(100));
    analyzer_->StopRecording();
    EXPECT_TRUE(log_.Reports().empty());
}

TEST_F(KestrelA1AnalyzerTest, DriverOfAnotherVersionIsRefusedBeforeTheSinkStarts) {
    // 1.10.1999.0
    Plug({.driverVersion = 0x07CF00000001000AULL});
    // Forgets the requests made so far, so that the count below covers only what the refused start
    // sends.
    unit_->ClearRequests();
    try {
        Start();
        ADD_FAILURE() << "the driver was accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(platform::FromUtf8(e.what()),
                  L"The installed version of the USB Kestrel driver\nis not compatible with this "
                  L"version of the software.\n\nVersion 1.10.1999.0 is installed\nVersion "
                  L"1.10.2000.0 is needed\n\nPlease install the correct version of the driver.");
    }
    EXPECT_EQ(sink_.starts, 0);
    EXPECT_EQ(CountSent(0xB1), 0u);
    EXPECT_EQ(unit_->ReadsCompleted(), 0u);
    // The sink was never started, so this stop must not reach it either.
    analyzer_->StopRecording();
    EXPECT_EQ(sink_.stops, 0);
}

TEST_F(KestrelA1AnalyzerTest, SlowLinkWarnsFromStartRecordingAndRecords) {
    Plug({.highSpeedLink = false});
    Start();
    // Read without waiting, because the warning is given inside StartRecording. Unlike the other
    // reports it does not end the recording.
    const auto reports = log_.Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].code, AnalyzerStatus::Warning);
    EXPECT_EQ(reports[0].detail, KestrelA1Analyzer::NotHighSpeedWarning);
    EXPECT_TRUE(WaitForElements(100));
    analyzer_->StopRecording();
}

TEST_F(KestrelA1AnalyzerTest, NullSinkIsRefusedBeforeTheUnitIsTouched) {
    Plug();
    unit_->ClearRequests();
    EXPECT_THROW(analyzer_->StartRecording(nullptr, &StatusLog::Callback, &log_),
                 std::invalid_argument);
    // Shows that the argument is checked before anything is sent to the unit.
    EXPECT_TRUE(unit_->Requests().empty());
}

TEST_F(KestrelA1AnalyzerTest, SecondStartWhileRecordingIsRefusedAndStopIsIdempotent) {
    Plug();
    analyzer_->StopRecording(); // nothing recorded yet: nothing to do
    EXPECT_EQ(sink_.stops, 0);
    Start();
    // The refused start must leave the running recording alone: the sink sees one start and one
    // stop in all.
    EXPECT_THROW(Start(), std::logic_error);
    analyzer_->StopRecording();
    analyzer_->StopRecording();
    EXPECT_EQ(sink_.starts, 1);
    EXPECT_EQ(sink_.stops, 1);
    // The unit was told to stop and to end the capture, by StopRecording and by the thread.
    EXPECT_GE(CountSent(0xB3), 2u);
}

TEST_F(KestrelA1AnalyzerTest, DestroyingARecordingAnalyzerStopsItFirst) {
    Plug();
    Start();
    ASSERT_TRUE(WaitForElements(50));
    // Drops the last reference, so the destructor has to end the recording while sink and log,
    // members of the fixture, still exist.
    analyzer_->Release();
    // Keeps TearDown from releasing the destroyed analyzer again.
    analyzer_ = nullptr;
    EXPECT_EQ(sink_.stops, 1);
    EXPECT_FALSE(unit_->Capturing());
}

} // namespace
