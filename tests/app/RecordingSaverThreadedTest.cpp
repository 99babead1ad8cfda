// The program's saving: the saver stays in the chain for the whole recording while savings to
// different files start and stop on this thread; a simulated USB Meridian B2 unit records (its
// frame numbers tell the packets apart, where the demonstration's frames repeat).

#include "app/RecordingSaver.h"

#include "hw/meridian/MeridianB2Analyzer.h"
#include "platform/DeviceDriver.h"
#include "platform/MemoryStatus.h"
#include "sim/DeviceLab.h"
#include "tests/capture/WriterTestSupport.h"
#include "usbdk/UsbElementSinkChain.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

using capture::test::KeepingSink;
using capture::test::KeptPacket;
using capture::test::ReadRecord;

class RecordingSaverThreadedTest : public ::testing::Test {
protected:
    void SetUp() override {
        lab->Install();
        // The memory guards see a process and a system with room to spare.
        platform::SetMemoryStatusOverride(platform::MemoryStatusOverride{
            [] { return std::optional<std::uint64_t>(64u << 20); },
            [] {
                return std::optional<platform::SystemCommit>({8ull << 30, 6ull << 30});
            }});
    }
    void StartRecording() {
        chain.Add(&saver);
        chain.Add(&keep);
        sim::UnitConfig config;
        config.family = sim::Family::MeridianB2;
        // Light traffic on the wall clock: a loaded machine must not overflow the unit.
        config.scenario = "full-speed-mouse";
        const auto unit = lab->Plug(config);
        analyzer = new MeridianB2Analyzer(unit->DevicePath());
        analyzer->AddRef();
        analyzer->StartRecording(&chain, &capture::test::StatusLog::Callback, &analyzerLog);
    }
    void StopRecording() {
        analyzer->StopRecording();
        analyzer->Release();
        analyzer = nullptr;
    }
    void TearDown() override {
        if (analyzer != nullptr) {
            StopRecording();
        }
        platform::SetMemoryStatusOverride(std::nullopt);
        platform::SetDeviceDriver(nullptr);
    }
    // Waits until `more` packets have passed (a slow machine, or a sanitizer, starts the unit
    // late), at most 30 s.
    void WaitForPackets(std::size_t more) {
        const std::size_t target = keep.Packets().size() + more;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (keep.Packets().size() < target && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_GE(keep.Packets().size(), target) << "the recording delivers nothing";
    }
    std::vector<ReadRecord> SavedPackets(const std::string& path) {
        const auto back = capture::test::ReadFile(path);
        EXPECT_TRUE(back.error.empty()) << back.error;
        return capture::test::PacketsOf(back);
    }
    // Where the saved packets start among the kept ones: they must be one unbroken run.
    std::size_t RunStart(const std::vector<ReadRecord>& saved, const std::vector<KeptPacket>& kept,
                         std::size_t from) {
        for (std::size_t start = from; start + saved.size() <= kept.size(); ++start) {
            bool same = true;
            for (std::size_t i = 0; i < saved.size() && same; ++i) {
                same = saved[i].bytes == kept[start + i].bytes;
            }
            if (same) {
                return start;
            }
        }
        ADD_FAILURE() << "the saved packets are no unbroken run of what passed";
        return kept.size();
    }

    std::shared_ptr<sim::DeviceLab> lab = std::make_shared<sim::DeviceLab>();
    capture::test::ScratchFolder folder;
    capture::test::StatusLog analyzerLog;
    capture::test::StatusLog saverLog;
    RecordingSaver saver{&capture::test::StatusLog::Callback, &saverLog};
    KeepingSink keep;
    usbdk::UsbElementSinkChain chain;
    usbdk::IUsbAnalyzer* analyzer = nullptr;
};

TEST_F(RecordingSaverThreadedTest, SavingAskedForBeforeTheRecordingHoldsAllOfIt) {
    const std::string path = folder.File("whole.pcapng");
    std::string error;
    ASSERT_TRUE(saver.StartSaving(path, error)) << error;
    EXPECT_FALSE(saver.IsSaving()) << "nothing to save before the recording";
    StartRecording();
    EXPECT_TRUE(saver.IsSaving());
    WaitForPackets(500);
    StopRecording();
    EXPECT_FALSE(saver.IsSaving()) << "the recording's end ends the saving";
    const auto kept = keep.Packets();
    const auto saved = SavedPackets(path);
    ASSERT_GT(kept.size(), 10u);
    ASSERT_EQ(saved.size(), kept.size());
    EXPECT_EQ(RunStart(saved, kept, 0), 0u);
    EXPECT_EQ(saver.BytesWritten(), std::filesystem::file_size(path));
    EXPECT_TRUE(saverLog.Reports().empty());
}

TEST_F(RecordingSaverThreadedTest, SavingsStartAndStopWhileTheRecordingRuns) {
    StartRecording();
    WaitForPackets(200);
    std::string error;
    const std::string first = folder.File("first.pcap");
    const std::string second = folder.File("second.pcapng");
    ASSERT_TRUE(saver.StartSaving(first, error)) << error;
    EXPECT_TRUE(saver.IsSaving());
    WaitForPackets(200);
    ASSERT_TRUE(saver.StartSaving(second, error)) << error; // ends the first
    EXPECT_EQ(saver.Path(), second);
    WaitForPackets(200);
    saver.StopSaving();
    EXPECT_FALSE(saver.IsSaving());
    const std::uint64_t secondBytes = std::filesystem::file_size(second);
    WaitForPackets(200); // the recording goes on unsaved
    StopRecording();
    EXPECT_EQ(std::filesystem::file_size(second), secondBytes) << "nothing after Stop Saving";

    const auto kept = keep.Packets();
    const auto a = SavedPackets(first);
    const auto b = SavedPackets(second);
    ASSERT_GT(a.size(), 10u);
    ASSERT_GT(b.size(), 10u);
    const std::size_t aStart = RunStart(a, kept, 0);
    EXPECT_GT(aStart, 0u) << "the first file starts during the recording";
    const std::size_t bStart = RunStart(b, kept, aStart + a.size());
    EXPECT_LT(bStart + b.size(), kept.size()) << "the recording went on after Stop Saving";
    // Both files are stamped on the recording's time: their times run on.
    for (const auto* file : {&a, &b}) {
        for (std::size_t i = 1; i < file->size(); ++i) {
            ASSERT_GE((*file)[i].timestampNs, (*file)[i - 1].timestampNs) << i;
        }
    }
    EXPECT_TRUE(saverLog.Reports().empty());
}

TEST_F(RecordingSaverThreadedTest, AFileThatCannotBeMadeLeavesTheRecordingGoingOn) {
    StartRecording();
    std::string error;
    const std::string path = folder.File("missing-folder/out.pcapng");
    EXPECT_FALSE(saver.StartSaving(path, error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
    EXPECT_FALSE(saver.IsSaving());
    // A folder is no file either.
    EXPECT_FALSE(saver.StartSaving(folder.File(""), error));
    WaitForPackets(100); // elements still pass on
    StopRecording();
}

} // namespace
