// Recordings of both USB Meridian families against simulated units, through the acquisition
// thread: traffic arrives in time order and stops with StopRecording, the trigger record is
// written at start only when one is in use, and the conditions that end a recording by itself
// (overflow, a shared host controller, an unplugged unit) are reported once.

#include "hw/meridian/MeridianB2Analyzer.h"
#include "hw/meridian/MeridianB6Analyzer.h"
#include "hw/trigger/TriggerConfiguration.h"
#include "sim/DeviceLab.h"
#include "sim/DriverRequest.h"
#include "sim/MeridianB2Unit.h"
#include "sim/MeridianB6Unit.h"

#include "RecordingSink.h"
#include "SettingsDirectory.h"
#include "SteadyMemoryStatus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using usbdk::AnalyzerStatus;

struct FamilyCase {
    const char* name;
    sim::Family family;
    std::uint8_t triggerRequest;
    std::size_t triggerWritesPerStart;
    std::uint32_t triggerFpgaTag; // the tag the FPGA holds after a start with a trigger in use
    usbdk::IUsbAnalyzer* (*make)(const std::wstring& path);
    std::vector<std::vector<std::uint8_t>> (*triggerWrites)(const sim::SimUnit& unit);
    std::uint32_t (*fpgaTag)(const sim::SimUnit& unit);
};

// These tests are about what a recording does, not about the stop's time bound (the stop tests
// cover that): a loaded machine, where the thread may need more than 5 s to end, must not turn
// a restart into "already running".
constexpr std::uint32_t kStopWaitMs = 60000;

const FamilyCase kFamilies[] = {
    {"B2", sim::Family::MeridianB2, 9, 2, sim::MeridianB2Unit::TriggerImageTag,
     [](const std::wstring& path) -> usbdk::IUsbAnalyzer* {
         auto* analyzer = new MeridianB2Analyzer(path);
         analyzer->SetStopWaitMs(kStopWaitMs);
         return analyzer;
     },
     [](const sim::SimUnit& unit) {
         return static_cast<const sim::MeridianB2Unit&>(unit).TriggerWrites();
     },
     [](const sim::SimUnit& unit) {
         return static_cast<const sim::MeridianB2Unit&>(unit).FpgaTag();
     }},
    {"B6", sim::Family::MeridianB6, 50, 1, sim::MeridianB6Unit::ImageTag,
     [](const std::wstring& path) -> usbdk::IUsbAnalyzer* {
         auto* analyzer = new MeridianB6Analyzer(path);
         analyzer->SetStopWaitMs(kStopWaitMs);
         return analyzer;
     },
     [](const sim::SimUnit& unit) {
         return static_cast<const sim::MeridianB6Unit&>(unit).TriggerWrites();
     },
     [](const sim::SimUnit& unit) {
         return static_cast<const sim::MeridianB6Unit&>(unit).FpgaTag();
     }},
};

class MeridianRecordingThreadedTest : public ::testing::TestWithParam<FamilyCase> {
protected:
    void SetUp() override {
        lab_->Install();
        ResetTriggerConfiguration(CurrentTriggerConfiguration);
    }
    void TearDown() override {
        analyzer_.reset();
        ResetTriggerConfiguration(CurrentTriggerConfiguration);
        platform::SetDeviceDriver(nullptr);
    }

    std::shared_ptr<sim::SimUnit> Plug(sim::UnitConfig config = {}) {
        config.family = GetParam().family;
        if (config.scenario.empty()) {
            config.scenario = "high-speed-bulk-storage";
        }
        config.pacing = sim::Pacing::Fast;
        auto unit = lab_->Plug(config);
        analyzer_.reset(GetParam().make(unit->DevicePath()));
        return unit;
    }

    void Start() { analyzer_->StartRecording(&sink_, &StatusReports::Callback, &reports_); }

    std::size_t CountRequests(const sim::SimUnit& unit, std::uint8_t request) const {
        std::size_t count = 0;
        for (const auto& r : unit.Requests()) {
            count += r.ioControlCode == sim::IoctlControlTransfer && r.setup.request == request;
        }
        return count;
    }

    std::size_t CountReports(AnalyzerStatus code) const {
        std::size_t count = 0;
        for (const auto& r : reports_.Reports()) {
            count += r.code == code;
        }
        return count;
    }

    SettingsDirectory settings_{std::string(GetParam().name) + "-" +
                                ::testing::UnitTest::GetInstance()->current_test_info()->name()};
    SteadyMemoryStatus memory_;
    std::shared_ptr<sim::DeviceLab> lab_ = std::make_shared<sim::DeviceLab>();
    RecordingSink sink_;
    StatusReports reports_;
    struct Releaser {
        void operator()(usbdk::IUsbAnalyzer* a) const {
            if (a != nullptr) {
                delete a;
            }
        }
    };
    std::unique_ptr<usbdk::IUsbAnalyzer, Releaser> analyzer_;
};

TEST_P(MeridianRecordingThreadedTest, HighSpeedTrafficArrivesInTimeOrderUntilStopped) {
    const auto unit = Plug();
    Start();
    ASSERT_TRUE(sink_.WaitFor(2000));
    EXPECT_TRUE(unit->Capturing());
    analyzer_->StopRecording();

    const auto elements = sink_.Elements();
    EXPECT_EQ(sink_.Starts(), 1);
    EXPECT_EQ(sink_.Stops(), 1);
    EXPECT_FALSE(sink_.ElementAfterStop());
    EXPECT_FALSE(unit->Capturing());
    // Bus traffic is delivered in time order; a bus event carries the time it began and is
    // delivered once it is known, so only traffic is compared.
    std::size_t transactions = 0;
    std::size_t sofs = 0;
    double last = -1.0;
    double lastSof = -1.0;
    double shortestSofGap = 1.0;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const auto kind = elements[i].kind;
        transactions += kind == usbdk::UsbElementKind::Transaction;
        if (kind == usbdk::UsbElementKind::StartOfFrame) {
            if (lastSof >= 0.0) {
                shortestSofGap = std::min(shortestSofGap, elements[i].time - lastSof);
            }
            lastSof = elements[i].time;
            ++sofs;
        }
        if (kind <= usbdk::UsbElementKind::ExtendedTransaction) {
            ASSERT_LE(last, elements[i].time) << "element " << i;
            last = elements[i].time;
        }
    }
    EXPECT_GT(transactions, 100u);
    // High speed: micro-frames of 125 us, not full-speed frames of 1 ms.
    ASSERT_GT(sofs, 16u);
    EXPECT_NEAR(shortestSofGap, 125e-6, 2e-6);
    for (const auto& r : reports_.Reports()) {
        ADD_FAILURE() << "unexpected report " << static_cast<int>(r.code);
    }

    // Nothing more reaches the sink after the stop, and the unit can record again.
    const std::size_t seen = sink_.Elements().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(sink_.Elements().size(), seen);
    Start();
    ASSERT_TRUE(sink_.WaitFor(seen + 100));
    analyzer_->StopRecording();
    EXPECT_EQ(sink_.Starts(), 2);
    EXPECT_EQ(sink_.Stops(), 2);
}

TEST_P(MeridianRecordingThreadedTest, TriggerRecordIsWrittenAtStartOnlyWhenInUse) {
    for (const bool inUse : {false, true}) {
        SCOPED_TRACE(inUse ? "in use" : "not in use");
        const auto unit = Plug();
        if (inUse) {
            CurrentTriggerConfiguration.eventActions[3] = 0x01;
        }
        Start();
        analyzer_->StopRecording();
        const auto writes = GetParam().triggerWrites(*unit);
        ASSERT_EQ(writes.size(), inUse ? GetParam().triggerWritesPerStart : 0u);
        for (const auto& payload : writes) {
            ASSERT_EQ(payload.size(), sizeof(TriggerConfiguration));
            EXPECT_EQ(payload[20 + 3], 0x01);
        }
        if (inUse) {
            EXPECT_EQ(GetParam().fpgaTag(*unit), GetParam().triggerFpgaTag);
        }
        ResetTriggerConfiguration(CurrentTriggerConfiguration);
    }
}

TEST_P(MeridianRecordingThreadedTest, ConditionsThatEndTheRecordingAreReportedOnce) {
    const struct {
        const char* name;
        AnalyzerStatus expected;
        void (*cause)(sim::SimUnit& unit);
        bool sharedHost;
        const char* restartRefusal; // what a new start says before StopRecording
    } cases[] = {
        {"overflow", AnalyzerStatus::Overflow, [](sim::SimUnit& u) { u.ForceOverflow(); }, false,
         "The acquisition was already running."},
        {"same host controller", AnalyzerStatus::SameHostController, [](sim::SimUnit&) {}, true,
         "The acquisition was already running."},
        // The device object was closed at the thread's end and cannot be opened again.
        {"unplugged", AnalyzerStatus::FatalError, [](sim::SimUnit& u) { u.Unplug(); }, false,
         "The object was not properly created."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reports_.Clear();
        const auto unit = Plug({.sameHostController = c.sharedHost});
        Start();
        ASSERT_TRUE(sink_.WaitFor(sink_.Elements().size() + 50));
        c.cause(*unit);
        ASSERT_TRUE(reports_.WaitFor(c.expected));
        // The thread ends by itself; until StopRecording the analyzer refuses a new start.
        ASSERT_TRUE(Eventually([&] { return !unit->Capturing(); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        try {
            Start();
            ADD_FAILURE() << "no exception";
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), c.restartRefusal);
        }
        analyzer_->StopRecording();
        EXPECT_EQ(CountReports(c.expected), 1u);
        EXPECT_EQ(reports_.Reports().size(), 1u);
        if (c.expected == AnalyzerStatus::FatalError) {
            EXPECT_FALSE(reports_.Reports()[0].detail.empty());
        }
        EXPECT_EQ(sink_.Starts(), sink_.Stops());
    }
}

TEST_P(MeridianRecordingThreadedTest, StartRefusals) {
    const auto unit = Plug();
    unit->ClearRequests();
    try {
        analyzer_->StartRecording(nullptr, &StatusReports::Callback, &reports_);
        ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "pElmentSink must not be NULL.");
    }
    EXPECT_TRUE(unit->Requests().empty());

    Start();
    try {
        Start();
        ADD_FAILURE() << "no exception";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "The acquisition was already running.");
    }
    // A fast unit fills every posted read inside the start request, which takes a sanitizer
    // build seconds; a thread still running when StopRecording's wait ends refuses the next
    // start. The thread is in its loop once the unit captures.
    ASSERT_TRUE(Eventually([&] { return unit->Capturing(); }));
    analyzer_->StopRecording();
    analyzer_->StopRecording(); // a second stop does nothing
    EXPECT_EQ(sink_.Stops(), 1);

    unit->SetDriverVersion(0x0640000000020001ull);
    try {
        Start();
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("USB Meridian driver"), std::string::npos);
    }
    EXPECT_EQ(sink_.Starts(), 1);
}

TEST_P(MeridianRecordingThreadedTest, SlowLinkWarnsAndRecords) {
    const auto unit = Plug({.highSpeedLink = false});
    Start();
    ASSERT_TRUE(sink_.WaitFor(100));
    analyzer_->StopRecording();
    const auto reports = reports_.Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].code, AnalyzerStatus::Warning);
    EXPECT_EQ(reports[0].detail, L"Analyzer is not connected on a high speed USB link and may not "
                                 L"operate properly with some devices.\nPlease read our Getting "
                                 L"Started Guide.");
}

INSTANTIATE_TEST_SUITE_P(Families, MeridianRecordingThreadedTest, ::testing::ValuesIn(kFamilies),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
