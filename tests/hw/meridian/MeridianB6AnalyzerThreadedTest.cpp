// What the family-C analyzer adds: it claims the unit with an ownership token while it records
// and refuses a unit another program holds, and sends the recording options of the settings
// file to the unit at the start of every acquisition.

#include "hw/meridian/MeridianB6Analyzer.h"
#include "hw/meridian/MeridianB6AnalyzerFactory.h"
#include "hw/meridian/RecordingOptions.h"
#include "platform/SettingsKey.h"
#include "sim/DeviceLab.h"
#include "sim/DriverRequest.h"
#include "sim/MeridianB6Unit.h"

#include "RecordingSink.h"
#include "SettingsDirectory.h"
#include "SteadyMemoryStatus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using usbdk::AnalyzerStatus;

class MeridianB6AnalyzerThreadedTest : public ::testing::Test {
protected:
    void SetUp() override { lab_->Install(); }
    void TearDown() override {
        analyzer_.reset();
        platform::SetDeviceDriver(nullptr);
    }

    std::shared_ptr<sim::MeridianB6Unit> Plug(sim::UnitConfig config = {}) {
        config.family = sim::Family::MeridianB6;
        config.scenario = "high-speed-bulk-storage";
        config.pacing = sim::Pacing::Fast;
        auto unit = std::static_pointer_cast<sim::MeridianB6Unit>(lab_->Plug(config));
        analyzer_ = std::make_unique<MeridianB6Analyzer>(unit->DevicePath());
        return unit;
    }

    void Start() { analyzer_->StartRecording(&sink_, &StatusReports::Callback, &reports_); }

    static std::vector<int> VendorRequests(const sim::SimUnit& unit) {
        std::vector<int> sent;
        for (const auto& r : unit.Requests()) {
            if (r.ioControlCode == sim::IoctlControlTransfer) {
                sent.push_back(r.setup.request);
            }
        }
        return sent;
    }

    SettingsDirectory settings_{::testing::UnitTest::GetInstance()->current_test_info()->name()};
    SteadyMemoryStatus memory_;
    std::shared_ptr<sim::DeviceLab> lab_ = std::make_shared<sim::DeviceLab>();
    RecordingSink sink_;
    StatusReports reports_;
    std::unique_ptr<MeridianB6Analyzer> analyzer_;
};

TEST_F(MeridianB6AnalyzerThreadedTest, UnitHeldByAnotherProgramIsRefusedWithAWarningOnly) {
    const auto unit = Plug({.ownershipToken = 0x2222});
    unit->ClearRequests();
    Start();
    const auto reports = reports_.Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].code, AnalyzerStatus::Warning);
    EXPECT_EQ(reports[0].detail, L"This unit is already used by another application.\nPlease "
                                 L"stop the other application and try again.");
    EXPECT_EQ(VendorRequests(*unit), std::vector<int>{196});
    EXPECT_EQ(sink_.Starts(), 0);
    EXPECT_FALSE(unit->Capturing());
    EXPECT_EQ(analyzer_->GetOwnershipToken(), 0);

    // Not recording: a stop changes nothing of the other program's claim.
    analyzer_->StopRecording();
    EXPECT_EQ(unit->OwnershipToken(), 0x2222);
    EXPECT_EQ(sink_.Stops(), 0);

    // Once the other program lets go, the unit records.
    unit->SetOwnershipToken(0);
    Start();
    ASSERT_TRUE(sink_.WaitFor(100));
    analyzer_->StopRecording();
    EXPECT_EQ(sink_.Starts(), 1);
}

TEST_F(MeridianB6AnalyzerThreadedTest, TokenIsHeldWhileRecordingAndReleasedOnlyWhenStillOurs) {
    const auto unit = Plug();
    Start();
    const std::uint16_t token = analyzer_->GetOwnershipToken();
    EXPECT_NE(token, 0);
    EXPECT_EQ(unit->OwnershipToken(), token);
    ASSERT_TRUE(sink_.WaitFor(100));

    // A second analyzer on the same unit is refused while the first records.
    MeridianB6Analyzer second(unit->DevicePath());
    RecordingSink otherSink;
    StatusReports otherReports;
    second.StartRecording(&otherSink, &StatusReports::Callback, &otherReports);
    ASSERT_EQ(otherReports.Reports().size(), 1u);
    EXPECT_EQ(otherReports.Reports()[0].code, AnalyzerStatus::Warning);
    EXPECT_EQ(otherSink.Starts(), 0);

    analyzer_->StopRecording();
    EXPECT_EQ(unit->OwnershipToken(), 0);
    EXPECT_EQ(analyzer_->GetOwnershipToken(), 0);

    // A claim another program made meanwhile is left alone by the end of a recording.
    Start();
    ASSERT_NE(analyzer_->GetOwnershipToken(), 0);
    unit->SetOwnershipToken(0x7777);
    analyzer_->StopRecording();
    EXPECT_EQ(unit->OwnershipToken(), 0x7777);
}

TEST_F(MeridianB6AnalyzerThreadedTest, RecordingThatEndsByItselfReleasesTheToken) {
    const auto unit = Plug();
    Start();
    ASSERT_TRUE(sink_.WaitFor(100));
    unit->ForceOverflow();
    ASSERT_TRUE(reports_.WaitFor(AnalyzerStatus::Overflow));
    ASSERT_TRUE(Eventually([&] { return unit->OwnershipToken() == 0; }));
    EXPECT_EQ(analyzer_->GetOwnershipToken(), 0);
    analyzer_->StopRecording();
}

TEST_F(MeridianB6AnalyzerThreadedTest, RecordingOptionsOfTheSettingsFileAreSentWithRequest51) {
    const struct {
        const char* settings; // lines of the key's section; null: no settings file at all
        std::uint16_t value;
    } cases[] = {
        {nullptr, 1},
        {"FrontEnd:flyingProbe=true\n", 3},
        {"Filter:dropNakTransactions=TRUE\n", 5},
        {"FrontEnd:flyingProbe=True\nFilter:dropNakTransactions=true\n", 7},
        {"FrontEnd:flyingProbe=yes\nFilter:dropNakTransactions=true \n", 1},
        // Too long for the 16-byte buffer: off.
        {"FrontEnd:flyingProbe=truetrue\nFilter:dropNakTransactions=true\n", 5},
        // Malformed lines around a good one.
        {"=true\nnot a value\nFrontEnd:flyingProbe=true\n\x01\x02\n", 3},
    };
    const auto unit = Plug();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings ? c.settings : "(no file)");
        std::filesystem::remove(settings_.File());
        if (c.settings != nullptr) {
            std::filesystem::create_directories(settings_.File().parent_path());
            std::ofstream(settings_.File()) << "[Software\\Quillon\\Scopeline\\Recording]\n"
                                            << c.settings;
        }
        const std::size_t before = unit->RecordingOptions().size();
        Start();
        ASSERT_TRUE(sink_.WaitFor(sink_.Elements().size() + 10));
        analyzer_->StopRecording();
        const auto sent = unit->RecordingOptions();
        ASSERT_EQ(sent.size(), before + 1);
        EXPECT_EQ(sent.back(), c.value);
    }
}

// A FIFO at the settings path once blocked the acquisition thread in open() before it
// configured the unit, and StopRecording then waited on it for good.
TEST_F(MeridianB6AnalyzerThreadedTest, FifoAtTheSettingsPathRecordsWithBothOptionsOff) {
    const auto unit = Plug();
    std::filesystem::create_directories(settings_.File().parent_path());
    ASSERT_EQ(::mkfifo(settings_.File().c_str(), 0644), 0);
    Start();
    const bool recorded = sink_.WaitFor(10);
    if (!recorded) {
        // Let a reader blocked on the FIFO come back, so that the test ends.
        const int writer = ::open(settings_.File().c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) {
            ::close(writer);
        }
    }
    EXPECT_TRUE(recorded);
    analyzer_->StopRecording();
    ASSERT_EQ(unit->RecordingOptions().size(), 1u);
    EXPECT_EQ(unit->RecordingOptions().back(), 1);
    EXPECT_EQ(std::filesystem::symlink_status(settings_.File()).type(),
              std::filesystem::file_type::fifo);
}

TEST_F(MeridianB6AnalyzerThreadedTest, PrepareDeviceLoadsTheFirmwareOfAFreeUnitOnly) {
    const struct {
        const char* name;
        std::uint16_t token;
        std::vector<int> requests;
    } cases[] = {
        // The token lives in the running firmware.
        {"in use", 0x1111, {196, 3}},
        // A unit without firmware cannot answer the token; its firmware is loaded.
        {"bare", 0, {196, 160, 208, 3}},
    };
    MeridianB6AnalyzerFactory factory;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto unit = std::static_pointer_cast<sim::MeridianB6Unit>(
            lab_->Plug({.family = sim::Family::MeridianB6,
                        .firmwareRunning = c.token != 0,
                        .ownershipToken = c.token}));
        factory.PrepareDevice(unit->DevicePath());
        auto sent = VendorRequests(*unit);
        sent.erase(std::unique(sent.begin(), sent.end()), sent.end());
        // The firmware load also asks for the stored CRC and stores the new one.
        std::erase_if(sent, [](int r) { return r == 193 || r == 194; });
        EXPECT_EQ(sent, c.requests);
        EXPECT_TRUE(unit->FirmwareRunning());
        EXPECT_EQ(unit->OwnershipToken(), c.token);
    }
    factory.PrepareDevice(L"\\\\?\\nothing"); // nothing to open: nothing happens
}

} // namespace
