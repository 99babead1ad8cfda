// The replay analyzer's recording thread against a hand-driven tick count: records leave at
// their bus times scaled by the speed factor, loop passes continue the times, a stop returns
// promptly wherever the replay is, and damage is reported once after the whole records.

#include "CaptureBytes.h"
#include "ReplaySupport.h"

#include "capture/CaptureFileError.h"
#include "capture/ReplayAnalyzer.h"
#include "platform/ManualTickSource.h"
#include "platform/ScopedTickSource.h"
#include "usbdk/UsbElements.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using capture::ReplayAnalyzer;
using capture::ReplayOptions;
using capture::test::Bytes;
using capture::test::KeepingSink;
using capture::test::StatusLog;
using capture::test::WaitFor;

// Real time given to the recording thread to do something it must not do.
constexpr std::uint32_t SettleMs = 40;

std::string TempPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() /
            ("lattice-replay-" + std::to_string(::getpid()) + "-" + name))
        .string();
}

std::string WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const std::string path = TempPath(name);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
}

// A full-speed pcap (ns) with one NAKed IN (IN token, NAK, both stamped with the same time)
// at each of the given times in ms. The assembler delivers each transaction with its NAK.
Bytes NakedIns(const std::vector<std::uint32_t>& ms) {
    Bytes b = capture::test::PcapHeader(294);
    for (const std::uint32_t t : ms) {
        capture::test::PcapRecord(b, 1000 + t / 1000, (t % 1000) * 1'000'000u, {0x69, 0x00, 0x10});
        capture::test::PcapRecord(b, 1000 + t / 1000, (t % 1000) * 1'000'000u, {0x5A});
    }
    return b;
}

class ReplayRecording : public ::testing::Test {
protected:
    ReplayRecording() : installed(clock) {}
    ~ReplayRecording() override {
        if (analyzer != nullptr) {
            analyzer->StopRecording();
            analyzer->Release();
        }
        for (const std::string& path : files) {
            std::remove(path.c_str());
        }
    }

    void Start(const Bytes& file, const ReplayOptions& options) {
        files.push_back(WriteFile(std::to_string(files.size()) + ".pcap", file.Data()));
        analyzer = ReplayAnalyzer::Create(files.back(), options);
        analyzer->StartRecording(&sink, &StatusLog::Callback, &log);
    }

    // Advances the clock and waits until the sink holds `count` elements, then gives the
    // thread time to deliver one too many.
    void AdvanceAndExpect(std::uint32_t ms, std::size_t count) {
        clock.Advance(ms);
        EXPECT_TRUE(WaitFor([&] { return sink.Count() >= count; })) << "at " << ms;
        platform::Sleep(SettleMs);
        EXPECT_EQ(sink.Count(), count) << "after advancing " << ms << " ms";
    }

    std::vector<double> Times() {
        std::vector<double> times;
        for (const usbdk::UsbElement* element : sink.Elements()) {
            times.push_back(element->GetTime());
        }
        return times;
    }

    platform::ManualTickSource clock{1000};
    platform::ScopedTickSource installed;
    KeepingSink sink;
    StatusLog log;
    ReplayAnalyzer* analyzer = nullptr;
    std::vector<std::string> files;
};

TEST_F(ReplayRecording, RealTimeLeavesEachRecordAtItsBusTime) {
    Start(NakedIns({0, 10, 20, 1000}), {});
    EXPECT_TRUE(WaitFor([&] { return sink.Count() == 1; })); // time 0 leaves at once
    platform::Sleep(SettleMs);
    EXPECT_EQ(sink.Count(), 1u);
    AdvanceAndExpect(9, 1);
    AdvanceAndExpect(1, 2);
    AdvanceAndExpect(10, 3);
    AdvanceAndExpect(979, 3);
    AdvanceAndExpect(1, 4);
    EXPECT_TRUE(WaitFor([&] { return analyzer->Position().ended; }));
    analyzer->StopRecording();
    EXPECT_EQ(Times(), (std::vector<double>{0.0, 0.010, 0.020, 1.0}));
    EXPECT_EQ(sink.Stops(), 1);
    EXPECT_TRUE(log.Entries().empty()); // the end of the file is no error
}

TEST_F(ReplayRecording, HalfSpeedTakesTwiceTheTime) {
    ReplayOptions options;
    options.speedFactor = 0.5;
    Start(NakedIns({0, 10, 20}), options);
    EXPECT_TRUE(WaitFor([&] { return sink.Count() == 1; }));
    AdvanceAndExpect(19, 1);
    AdvanceAndExpect(1, 2);
    AdvanceAndExpect(19, 2);
    AdvanceAndExpect(1, 3);
    // Times stay the file's; only the wall clock is stretched.
    EXPECT_TRUE(WaitFor([&] { return analyzer->Position().ended; }));
    analyzer->StopRecording();
    EXPECT_EQ(Times(), (std::vector<double>{0.0, 0.010, 0.020}));
}

TEST_F(ReplayRecording, DoubleSpeedTakesHalfTheTime) {
    ReplayOptions options;
    options.speedFactor = 2.0;
    Start(NakedIns({0, 10, 20}), options);
    EXPECT_TRUE(WaitFor([&] { return sink.Count() == 1; }));
    AdvanceAndExpect(4, 1);
    AdvanceAndExpect(1, 2);
    AdvanceAndExpect(4, 2);
    AdvanceAndExpect(1, 3);
}

TEST_F(ReplayRecording, MaxPlaysEverythingWithoutTheClockMoving) {
    ReplayOptions options;
    options.speedFactor = ReplayOptions::AsFastAsPossible;
    Start(NakedIns({0, 10, 20, 3'600'000}), options);
    EXPECT_TRUE(WaitFor([&] { return analyzer->Position().ended; }));
    EXPECT_EQ(sink.Count(), 4u);
    const capture::ReplayPosition position = analyzer->Position();
    EXPECT_DOUBLE_EQ(position.totalSeconds, 3600.0);
    EXPECT_DOUBLE_EQ(position.playedSeconds, 3600.0);
    EXPECT_FALSE(position.totalIsEstimate);
}

// Each pass starts 1 ms after the last record of the pass before; times keep rising.
TEST_F(ReplayRecording, LoopStartsOverWithTimesContinuing) {
    ReplayOptions options;
    options.loop = true;
    Start(NakedIns({0, 10}), options);
    EXPECT_TRUE(WaitFor([&] { return sink.Count() == 1; }));
    AdvanceAndExpect(10, 2);
    AdvanceAndExpect(0, 2);
    AdvanceAndExpect(1, 3); // second pass, first record at 11 ms
    EXPECT_DOUBLE_EQ(analyzer->Position().playedSeconds, 0.0);
    EXPECT_DOUBLE_EQ(analyzer->Position().totalSeconds, 0.010);
    EXPECT_FALSE(analyzer->Position().totalIsEstimate);
    AdvanceAndExpect(10, 4);
    AdvanceAndExpect(1, 5); // third pass at 22 ms
    EXPECT_FALSE(analyzer->Position().ended);
    analyzer->StopRecording();
    const std::vector<double> times = Times();
    ASSERT_EQ(times.size(), 5u);
    const double expected[] = {0.0, 0.010, 0.011, 0.021, 0.022};
    for (std::size_t i = 0; i < times.size(); ++i) {
        EXPECT_NEAR(times[i], expected[i], 1e-12) << i;
    }
    EXPECT_EQ(sink.Stops(), 1);
}

TEST_F(ReplayRecording, PositionEstimatesTheTotalFromTheBytesReadUntilTheEnd) {
    std::vector<std::uint32_t> ms;
    for (std::uint32_t t = 0; t < 100; ++t) {
        ms.push_back(t);
    }
    Start(NakedIns(ms), {});
    AdvanceAndExpect(49, 50);
    const capture::ReplayPosition middle = analyzer->Position();
    EXPECT_TRUE(middle.totalIsEstimate);
    EXPECT_NEAR(middle.playedSeconds, 0.049, 1e-9);
    // Evenly filled: half the bytes for half the time, give or take the header and a record.
    EXPECT_NEAR(middle.totalSeconds, 0.099, 0.005);
    AdvanceAndExpect(50, 100);
    EXPECT_TRUE(WaitFor([&] { return analyzer->Position().ended; }));
    EXPECT_FALSE(analyzer->Position().totalIsEstimate);
    EXPECT_DOUBLE_EQ(analyzer->Position().totalSeconds, 0.099);
}

// A wait of the thread lasts at most 10 ms, so a stop is seen at once wherever it comes.
TEST_F(ReplayRecording, StopReturnsPromptlyBeforeInTheMiddleAndAtTheEnd) {
    struct StopCase {
        const char* where;
        std::uint32_t advanceMs;
        std::size_t elementsBeforeStop;
    };
    const StopCase cases[] = {
        {"before the first record", 0, 0}, // may or may not have played time 0
        {"waiting an hour for the next record", 0, 1},
        {"at the end", 3'600'000, 2},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.where);
        KeepingSink local;
        files.push_back(WriteFile("stop.pcap", NakedIns({0, 3'600'000}).Data()));
        auto* replay = ReplayAnalyzer::Create(files.back(), {});
        replay->StartRecording(&local, &StatusLog::Callback, &log);
        if (c.elementsBeforeStop > 0) {
            clock.Advance(c.advanceMs);
            EXPECT_TRUE(WaitFor([&] { return local.Count() >= c.elementsBeforeStop; }));
        }
        const std::uint32_t before = platform::MonotonicTickCount();
        replay->StopRecording();
        EXPECT_LT(platform::MonotonicTickCount() - before, 500u);
        EXPECT_EQ(local.Stops(), 1);
        const std::size_t count = local.Count();
        clock.Advance(3'600'000);
        platform::Sleep(SettleMs);
        EXPECT_EQ(local.Count(), count); // nothing after the stop
        EXPECT_EQ(local.OutsideRecording(), 0);
        replay->StopRecording(); // a second stop does nothing
        EXPECT_EQ(local.Stops(), 1);
        replay->Release();
    }
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(ReplayRecording, StopHandsOverTheTransactionStillOpen) {
    // IN token at 0 and its NAK an hour later: the stop delivers the token alone.
    Bytes b = capture::test::PcapHeader(294);
    capture::test::PcapRecord(b, 1000, 0, {0x69, 0x00, 0x10});
    capture::test::PcapRecord(b, 4600, 0, {0x5A});
    Start(b, {});
    platform::Sleep(SettleMs);
    EXPECT_EQ(sink.Count(), 0u);
    analyzer->StopRecording();
    ASSERT_EQ(sink.Count(), 1u);
    const auto& t = static_cast<const usbdk::UsbTransactionElement&>(*sink.Elements()[0]);
    EXPECT_TRUE(t.token.IsPresent());
    EXPECT_FALSE(t.handshake.IsPresent());
}

TEST_F(ReplayRecording, RecordingTwiceStartsFromTheFirstRecordAgain) {
    ReplayOptions options;
    options.speedFactor = ReplayOptions::AsFastAsPossible;
    Start(NakedIns({0, 10}), options);
    EXPECT_TRUE(WaitFor([&] { return analyzer->Position().ended; }));
    analyzer->StopRecording();
    analyzer->StartRecording(&sink, &StatusLog::Callback, &log);
    EXPECT_TRUE(WaitFor([&] { return sink.Count() == 4; }));
    analyzer->StopRecording();
    EXPECT_EQ(Times(), (std::vector<double>{0.0, 0.010, 0.0, 0.010}));
    EXPECT_EQ(sink.Starts(), 2);
    EXPECT_EQ(sink.Stops(), 2);
}

TEST_F(ReplayRecording, RefusesANullSinkAndASecondStart) {
    Start(NakedIns({0}), {});
    EXPECT_THROW(analyzer->StartRecording(&sink, nullptr, nullptr), std::logic_error);
    auto* other = ReplayAnalyzer::Create(files.back(), {});
    EXPECT_THROW(other->StartRecording(nullptr, nullptr, nullptr), std::invalid_argument);
    other->Release();
}

// Two whole transactions, then a record cut short: both play, then one report names the file
// and the byte where the damaged record starts: the 24-byte header, two tokens of 16 + 3
// bytes and two NAKs of 16 + 1 make 96.
TEST_F(ReplayRecording, DamagedFilePlaysItsWholeRecordsThenReportsOnce) {
    for (const bool loop : {false, true}) {
        SCOPED_TRACE(loop ? "looping" : "once");
        Bytes b = NakedIns({0, 10});
        b.U32(1000).U32(20'000'000).U32(11).U32(11).Raw({0xC3, 0x00, 0x05});
        const std::string path = WriteFile("damaged.pcap", b.Data());
        files.push_back(path);
        KeepingSink local;
        StatusLog reports;
        ReplayOptions options;
        options.speedFactor = ReplayOptions::AsFastAsPossible;
        options.loop = loop;
        auto* replay = ReplayAnalyzer::Create(path, options);
        replay->StartRecording(&local, &StatusLog::Callback, &reports);
        EXPECT_TRUE(WaitFor([&] { return replay->Position().ended; }));
        platform::Sleep(SettleMs);
        EXPECT_EQ(local.Count(), 2u);
        const auto entries = reports.Entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].code, usbdk::AnalyzerStatus::FatalError);
        const std::string detail(entries[0].detail.begin(), entries[0].detail.end());
        EXPECT_NE(detail.find(path), std::string::npos) << detail;
        EXPECT_NE(detail.find("at byte 96"), std::string::npos) << detail;
        replay->StopRecording();
        EXPECT_EQ(local.Stops(), 1);
        EXPECT_EQ(reports.Entries().size(), 1u);
        EXPECT_EQ(replay->Fault(), detail);
        replay->Release();
    }
}

TEST(ReplayOpen, RefusesWhatIsNoBusLevelCaptureWithTheFileAndTheReason) {
    const std::string folder = TempPath("folder");
    std::filesystem::create_directory(folder);
    const std::string fifo = TempPath("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string text = WriteFile("text.pcap", {'h', 'e', 'l', 'l', 'o', '\n'});
    const std::string empty = WriteFile("empty.pcap", {});
    const std::string urbs = WriteFile("urbs.pcap", capture::test::PcapHeader(220).Data());
    const std::string headerCut = WriteFile("cut.pcap", {0x4D, 0x3C, 0xB2, 0xA1, 2, 0});
    const std::string cases[] = {
        TempPath("missing.pcap"), folder, fifo, text, empty, urbs, headerCut};
    for (const std::string& path : cases) {
        SCOPED_TRACE(path);
        try {
            ReplayAnalyzer replay(path, {});
            ADD_FAILURE() << "opened";
        } catch (const capture::CaptureFileError& error) {
            EXPECT_EQ(error.path, path);
            EXPECT_FALSE(error.reason.empty());
            EXPECT_NE(std::string(error.what()).find(path), std::string::npos);
        }
    }
    for (const std::string& path : {fifo, text, empty, urbs, headerCut}) {
        std::remove(path.c_str());
    }
    std::filesystem::remove(folder);
}

} // namespace
