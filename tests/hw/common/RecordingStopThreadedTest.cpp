// StopRecording of every hardware family against the acquisition thread's own end: a unit
// that ends the recording by itself (overflow, unplug) while StopRecording runs, a report the
// thread makes while the unit vanishes under it, and a report that the callback holds longer
// than StopRecording waits. Also run under ThreadSanitizer: the device's handles have one
// owner at a time.

#include "hw/common/CPnpException.h"
#include "hw/kestrel/KestrelA1Analyzer.h"
#include "hw/meridian/MeridianB2Analyzer.h"
#include "hw/meridian/MeridianB6Analyzer.h"
#include "platform/SystemErrors.h"
#include "sim/DeviceLab.h"
#include "sim/MeridianB6Unit.h"
#include "tests/hw/meridian/SettingsDirectory.h"
#include "tests/hw/meridian/SteadyMemoryStatus.h"
#include "usbdk/IUsbElementSink.h"
#include "usbdk/UsbElement.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using usbdk::AnalyzerStatus;
using Clock = std::chrono::steady_clock;

// A recording start costs a ThreadSanitizer build about a quarter of a second (its 16 MiB of
// read buffers): the loops below run fewer times there.
#if defined(__SANITIZE_THREAD__)
constexpr bool ThreadSanitizerBuild = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool ThreadSanitizerBuild = true;
#else
constexpr bool ThreadSanitizerBuild = false;
#endif
#else
constexpr bool ThreadSanitizerBuild = false;
#endif

// Bound for what happens within milliseconds, also under a sanitizer on a busy machine.
constexpr auto Patience = std::chrono::seconds(60);

template <class Condition>
bool WaitFor(Condition condition) {
    const auto deadline = Clock::now() + Patience;
    while (!condition()) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Counts elements, and those that arrive outside Start ... Stop.
class CountingSink : public usbdk::IUsbElementSink {
public:
    void Start() override {
        ++starts;
        running_ = true;
    }
    void OnElement(usbdk::UsbElement*) override {
        if (!running_) {
            ++outside;
        }
        ++elements;
    }
    void Stop() override {
        ++stops;
        running_ = false;
    }

    std::atomic<int> starts{0};
    std::atomic<int> stops{0};
    std::atomic<int> outside{0};
    std::atomic<std::size_t> elements{0};

private:
    std::atomic<bool> running_{false};
};

// The reports of a recording. A report of the code `hold` waits in the callback, as a
// message box nobody closes would, until Release() or three seconds have passed.
class Reports {
public:
    struct Report {
        AnalyzerStatus code;
        std::wstring detail;
    };

    static void Callback(AnalyzerStatus code, void* context, const wchar_t* detail) {
        auto* self = static_cast<Reports*>(context);
        {
            std::lock_guard lock(self->mutex_);
            self->reports_.push_back({code, detail != nullptr ? detail : L""});
        }
        if (self->hold == static_cast<int>(code)) {
            self->held = true;
            const auto until = Clock::now() + std::chrono::seconds(3);
            while (!self->released && Clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    }

    std::vector<Report> Get() const {
        std::lock_guard lock(mutex_);
        return reports_;
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        reports_.clear();
    }

    // The code of the report to hold; -1: none.
    std::atomic<int> hold{-1};
    std::atomic<bool> held{false};
    std::atomic<bool> released{false};

private:
    mutable std::mutex mutex_; // guards reports_, written by the recording thread
    std::vector<Report> reports_;
};

struct FamilyCase {
    const char* name;
    sim::Family family;
    std::uint8_t probeRequest;
    usbdk::IUsbAnalyzer* (*make)(const std::wstring& path, std::uint32_t stopWaitMs);
    bool (*ended)(usbdk::IUsbAnalyzer& analyzer); // the recording thread has ended
};

template <class Analyzer>
usbdk::IUsbAnalyzer* Make(const std::wstring& path, std::uint32_t stopWaitMs) {
    auto* analyzer = new Analyzer(path);
    analyzer->AddRef();
    analyzer->SetStopWaitMs(stopWaitMs);
    return analyzer;
}

template <class Analyzer>
bool Ended(usbdk::IUsbAnalyzer& analyzer) {
    return static_cast<Analyzer&>(analyzer).HasAcquisitionEnded();
}

const FamilyCase kFamilies[] = {
    {"KestrelA1", sim::Family::KestrelA1, 0xB4, &Make<KestrelA1Analyzer>,
     &Ended<KestrelA1Analyzer>},
    {"MeridianB2", sim::Family::MeridianB2, 8, &Make<MeridianB2Analyzer>,
     &Ended<MeridianB2Analyzer>},
    {"MeridianB6", sim::Family::MeridianB6, 52, &Make<MeridianB6Analyzer>,
     &Ended<MeridianB6Analyzer>},
};

class RecordingStopTest : public ::testing::TestWithParam<FamilyCase> {
protected:
    void SetUp() override { lab_->Install(); }
    void TearDown() override {
        analyzer_.reset();
        platform::SetDeviceDriver(nullptr);
    }

    // Plugs a unit on an idle bus and creates its analyzer; real-time pacing keeps the
    // unit's memory nearly empty, so what the unit reports reaches the host at once.
    std::shared_ptr<sim::SimUnit>
    Plug(std::uint32_t stopWaitMs = AcquisitionEngine::StopTimeoutMs) {
        analyzer_.reset();
        unit_ = lab_->Plug({.family = GetParam().family, .scenario = "idle"});
        analyzer_.reset(GetParam().make(unit_->DevicePath(), stopWaitMs));
        return unit_;
    }

    void Start(CountingSink& sink) {
        analyzer_->StartRecording(&sink, &Reports::Callback, &reports_);
        ASSERT_TRUE(WaitFor([&] { return unit_->Capturing(); }));
    }

    std::uint16_t UnitToken() const {
        return std::static_pointer_cast<sim::MeridianB6Unit>(unit_)->OwnershipToken();
    }

    SettingsDirectory settings_{std::string("stop-") + GetParam().name + "-" +
                                ::testing::UnitTest::GetInstance()->current_test_info()->name()};
    SteadyMemoryStatus memory_;
    std::shared_ptr<sim::DeviceLab> lab_ = std::make_shared<sim::DeviceLab>();
    std::shared_ptr<sim::SimUnit> unit_;
    Reports reports_;
    struct Releaser {
        void operator()(usbdk::IUsbAnalyzer* a) const { a->Release(); }
    };
    std::unique_ptr<usbdk::IUsbAnalyzer, Releaser> analyzer_;
};

std::wstring TextOf(std::int32_t error) {
    return CPnpException(error, 0).GetMessageText();
}

// The unit ends the recording (overflow on the same unit, then unplugged units) while
// StopRecording runs, at varying moments: right away, once the thread has reported, after a
// start refused meanwhile. Whatever the interleaving: at most one report, the one of the
// condition; the sink stopped once with nothing outside the recording; a unit of family C no
// longer holds our claim; and the next start on the same unit records.
TEST_P(RecordingStopTest, UnitEndingTheRecordingWhileStopRecordingRuns) {
    constexpr int Overflows = ThreadSanitizerBuild ? 40 : 240;
    constexpr int Unplugs = ThreadSanitizerBuild ? 15 : 60;
    const bool claims = GetParam().family == sim::Family::MeridianB6;

    // One recording that the unit ends with provoke, in the way i picks.
    const auto endWhileStopping = [&](int i, CountingSink& sink, AnalyzerStatus expected,
                                      void (*provoke)(sim::SimUnit&)) {
        reports_.Clear();
        const int started = sink.starts;
        Start(sink);
        ASSERT_EQ(sink.starts, started + 1) << "the start was refused";
        provoke(*unit_);
        if (i % 2 == 1) {
            ASSERT_TRUE(WaitFor([&] { return !reports_.Get().empty(); }));
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(97 * (i % 11)));
        }
        if (i % 4 >= 2) {
            // Refused while the thread runs or its recording is not stopped; a vanished unit
            // that the thread has closed cannot be reopened.
            CountingSink other;
            EXPECT_ANY_THROW(analyzer_->StartRecording(&other, &Reports::Callback, &reports_));
            EXPECT_EQ(other.starts, 0);
        }
        analyzer_->StopRecording();

        EXPECT_EQ(sink.stops, sink.starts);
        const auto reports = reports_.Get();
        ASSERT_LE(reports.size(), 1u);
        if (!reports.empty()) {
            EXPECT_EQ(reports[0].code, expected);
        }
    };

    Plug();
    CountingSink sink;
    for (int i = 0; i < Overflows; ++i) {
        SCOPED_TRACE(i);
        endWhileStopping(i, sink, AnalyzerStatus::Overflow,
                         [](sim::SimUnit& unit) { unit.ForceOverflow(); });
        if (claims) {
            ASSERT_EQ(UnitToken(), 0u);
        }
    }
    EXPECT_EQ(sink.outside, 0);

    for (int i = 0; i < Unplugs; ++i) {
        SCOPED_TRACE(i);
        CountingSink unplugSink;
        Plug();
        endWhileStopping(i, unplugSink, AnalyzerStatus::FatalError,
                         [](sim::SimUnit& unit) { unit.Unplug(); });
        EXPECT_EQ(unplugSink.outside, 0);
    }
}

// The unit vanishes as the thread writes its probe: the probe and then the end requests fail
// with the error of reopening the unit's path, which is reported once.
TEST_P(RecordingStopTest, UnitVanishingUnderTheProbeIsReportedOnce) {
    Plug();
    CountingSink sink;
    Start(sink);
    unit_->UnplugOnRequest(GetParam().probeRequest);
    ASSERT_TRUE(WaitFor([&] { return !unit_->IsPresent(); }));
    ASSERT_TRUE(WaitFor([&] { return !reports_.Get().empty(); }));
    analyzer_->StopRecording();

    const auto reports = reports_.Get();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].code, AnalyzerStatus::FatalError);
    EXPECT_EQ(reports[0].detail, TextOf(platform::ErrorFileNotFound));
    EXPECT_EQ(sink.stops, 1);
}

// A report held in the callback outlasts StopRecording's wait. StopRecording still returns
// after that wait with the recording ended (the sink stopped); the thread, when the report
// returns, hands nothing more to the sink, which is gone by then, and reports nothing more.
TEST_P(RecordingStopTest, ReportHeldBeyondTheStopWaitLeavesNothingAfterStopRecording) {
    constexpr std::uint32_t StopWaitMs = 200;
    Plug(StopWaitMs);
    auto sink = std::make_unique<CountingSink>();
    reports_.hold = static_cast<int>(AnalyzerStatus::Overflow);
    Start(*sink);
    unit_->ForceOverflow();
    ASSERT_TRUE(WaitFor([&] { return reports_.held.load(); }));

    const auto before = Clock::now();
    analyzer_->StopRecording();
    const auto took = Clock::now() - before;
    EXPECT_GE(took, std::chrono::milliseconds(StopWaitMs));
    EXPECT_LT(took, std::chrono::milliseconds(StopWaitMs + 1500));
    EXPECT_EQ(sink->starts, 1);
    EXPECT_EQ(sink->stops, 1);
    EXPECT_EQ(sink->outside, 0);
    sink.reset();

    // The thread still runs; a new start is refused until it has ended.
    CountingSink next;
    EXPECT_THROW(analyzer_->StartRecording(&next, nullptr, nullptr), std::logic_error);
    EXPECT_EQ(next.starts, 0);
    analyzer_->StopRecording(); // nothing left to stop

    reports_.released = true;
    analyzer_.reset(); // joins the thread
    ASSERT_EQ(reports_.Get().size(), 1u);
    EXPECT_FALSE(unit_->Capturing());
}

// A start refused after the thread has ended by itself leaves the recording as it is:
// StopRecording stops the recording's own sink, not the refused one.
TEST_P(RecordingStopTest, StartRefusedAfterTheThreadEndedKeepsTheRecordingsSink) {
    Plug();
    CountingSink sink;
    Start(sink);
    unit_->ForceOverflow();
    ASSERT_TRUE(WaitFor([&] { return GetParam().ended(*analyzer_); }));
    CountingSink refused;
    EXPECT_THROW(analyzer_->StartRecording(&refused, &Reports::Callback, &reports_),
                 std::logic_error);
    analyzer_->StopRecording();
    EXPECT_EQ(sink.stops, 1);
    EXPECT_EQ(refused.starts, 0);
    EXPECT_EQ(refused.stops, 0);
    ASSERT_EQ(reports_.Get().size(), 1u);
    EXPECT_EQ(reports_.Get()[0].code, AnalyzerStatus::Overflow);
}

// Once the outliving thread has ended, the analyzer records again.
TEST_P(RecordingStopTest, RecordsAgainOnceAThreadThatOutlivedTheStopHasEnded) {
    Plug(100);
    CountingSink sink;
    reports_.hold = static_cast<int>(AnalyzerStatus::Overflow);
    Start(sink);
    unit_->ForceOverflow();
    ASSERT_TRUE(WaitFor([&] { return reports_.held.load(); }));
    analyzer_->StopRecording();
    EXPECT_EQ(sink.stops, 1);
    reports_.released = true;

    reports_.hold = -1;
    reports_.Clear();
    bool started = false;
    ASSERT_TRUE(WaitFor([&] {
        try {
            analyzer_->StartRecording(&sink, &Reports::Callback, &reports_);
            started = true;
        } catch (const std::logic_error&) {
        }
        return started;
    }));
    EXPECT_EQ(sink.starts, 2);
    EXPECT_TRUE(WaitFor([&] { return unit_->Capturing(); }));
    analyzer_->StopRecording();
    EXPECT_EQ(sink.stops, 2);
    EXPECT_TRUE(reports_.Get().empty());
}

INSTANTIATE_TEST_SUITE_P(Families, RecordingStopTest, ::testing::ValuesIn(kFamilies),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
