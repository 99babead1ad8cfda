// Recordings saved by the capture writer and read back: the demonstration analyzer and
// simulated Meridian B2 and Kestrel A1 units record into a chain of the writer and a sink that
// keeps what passed it; the file must hold the same packets in the same order with the same
// times to the nanosecond and, in pcapng, the same bus events (read back through the reader
// and BusEventElements). Wireshark's tools read every file: no malformed packet on clean
// scenarios, CRCs all good there and flagged on the damaged ones, and capinfos counts the
// same packets.

#include "capture/CaptureFileWriter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "WriterTestSupport.h"
#include "capture/BusEventElements.h"
#include "capture/BusEventSpeed.h"
#include "demo/DemonstrationAnalyzer.h"
#include "hw/kestrel/KestrelA1Analyzer.h"
#include "hw/meridian/MeridianB2Analyzer.h"
#include "platform/DeviceDriver.h"
#include "platform/MemoryStatus.h"
#include "sim/DeviceLab.h"
#include "usbdk/UsbElementSinkChain.h"

namespace capture {
namespace {

using test::ExpectedNs;
using test::KeptEvent;
using usbdk::UsbElementKind;
using usbdk::UsbSpeed;

struct Scenario {
    const char* name;
    const char* file;
    std::optional<sim::Family> family; // none: the demonstration analyzer
    const char* scenario;
    bool damaged; // packets with bad CRCs on purpose
    // The simulated hub acknowledges the data of periodic complete-splits, which the USB 2.0
    // rules leave without a handshake: Wireshark marks those ACKs "Invalid PID Sequence".
    bool splitHandshakesDisputed = false;
};

const Scenario Scenarios[] = {
    {"demo_pcapng", "demo.pcapng", std::nullopt, "", false},
    {"demo_pcap", "demo.pcap", std::nullopt, "", false},
    {"b2_bulk_pcapng", "b2-bulk.pcapng", sim::Family::MeridianB2, "high-speed-bulk-storage", false},
    {"b2_bulk_pcap", "b2-bulk.pcap", sim::Family::MeridianB2, "high-speed-bulk-storage", false},
    {"b2_hub_split_pcapng", "b2-split.pcapng", sim::Family::MeridianB2, "high-speed-hub-split",
     false, true},
    {"b2_reset_suspend_pcapng", "b2-reset.pcapng", sim::Family::MeridianB2, "bus-reset-suspend",
     false},
    {"a1_reset_suspend_pcapng", "a1-reset.pcapng", sim::Family::KestrelA1, "bus-reset-suspend",
     false},
    {"a1_keyboard_pcapng", "a1-keyboard.pcapng", sim::Family::KestrelA1, "low-speed-keyboard",
     false},
    {"a1_behind_hub_pcapng", "a1-hub.pcapng", sim::Family::KestrelA1, "low-speed-behind-hub",
     false},
    {"a1_damaged_pcapng", "a1-damaged.pcapng", sim::Family::KestrelA1, "damaged-packets", true},
    {"a1_damaged_pcap", "a1-damaged.pcap", sim::Family::KestrelA1, "damaged-packets", true},
};

// What the reader and BusEventElements make of the file's events.
std::vector<KeptEvent> EventsReadBack(const test::ReadBack& back, std::uint64_t startNs) {
    std::vector<KeptEvent> out;
    BusEventElements events;
    std::vector<usbdk::UsbElement*> made;
    double last = 0.0;
    for (const auto& r : back.records) {
        CaptureRecord record;
        record.kind = r.kind;
        record.event = r.event;
        last = static_cast<double>(r.timestampNs - startNs) * 1e-9;
        if (r.kind == CaptureRecord::Kind::Event) {
            events.OnEvent(record, last, made);
        } else {
            events.OnPacket(last, made);
        }
    }
    events.Finish(last, made);
    test::KeepingSink keep;
    for (auto* e : made) {
        keep.OnElement(e);
        e->Release();
    }
    return keep.Events();
}

std::int64_t Ns(double seconds) {
    return std::llround(seconds * 1e9);
}

class CaptureRecordingRoundTripThreadedTest : public ::testing::TestWithParam<Scenario> {
protected:
    void SetUp() override {
        lab_->Install();
        platform::SetMemoryStatusOverride(platform::MemoryStatusOverride{
            [] { return std::optional<std::uint64_t>(64u << 20); },
            [] {
                return std::optional<platform::SystemCommit>({8ull << 30, 6ull << 30});
            }});
    }
    void TearDown() override {
        platform::SetMemoryStatusOverride(std::nullopt);
        platform::SetDeviceDriver(nullptr);
    }

    // Records through the chain writer -> keeper: the demonstration analyzer for half a
    // second, a simulated unit (fast pacing) until some thousands of elements passed.
    void Record(CaptureFileWriter& writer) {
        usbdk::UsbElementSinkChain chain;
        chain.Add(&writer);
        chain.Add(&keep_);
        usbdk::IUsbAnalyzer* analyzer = nullptr;
        const auto& s = GetParam();
        if (!s.family) {
            analyzer = new DemonstrationAnalyzer();
        } else {
            sim::UnitConfig config;
            config.family = *s.family;
            config.scenario = s.scenario;
            config.pacing = sim::Pacing::Fast;
            const auto unit = lab_->Plug(config);
            if (*s.family == sim::Family::KestrelA1) {
                analyzer = new KestrelA1Analyzer(unit->DevicePath());
            } else {
                analyzer = new MeridianB2Analyzer(unit->DevicePath());
            }
        }
        analyzer->AddRef();
        analyzer->StartRecording(&chain, &test::StatusLog::Callback, &analyzerLog_);
        if (!s.family) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        } else {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (keep_.Elements() < 30000 && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        analyzer->StopRecording();
        analyzer->Release();
    }

    std::shared_ptr<sim::DeviceLab> lab_ = std::make_shared<sim::DeviceLab>();
    test::ScratchFolder folder_;
    test::StatusLog analyzerLog_;
    test::StatusLog writerLog_;
    test::KeepingSink keep_;
};

TEST_P(CaptureRecordingRoundTripThreadedTest, TheFileHoldsWhatWasRecorded) {
    const auto& s = GetParam();
    const std::string path = folder_.File(s.file);
    CaptureWriterOptions options;
    options.queueBytes = 64u << 20;
    options.callback = &test::StatusLog::Callback;
    options.context = &writerLog_;
    options.interfaceSpeed = s.family == sim::Family::KestrelA1 ? UsbSpeed::NotSet : UsbSpeed::Full;
    CaptureFileWriter writer(path, options);
    Record(writer);

    const auto kept = keep_.Packets();
    ASSERT_GT(kept.size(), 100u);
    EXPECT_TRUE(writerLog_.Reports().empty());
    ASSERT_EQ(writer.PacketsDropped(), 0u) << "the disk kept up; nothing may be missing";
    EXPECT_EQ(writer.PacketsSeen(), kept.size());
    EXPECT_EQ(writer.PacketsWritten(), kept.size());
    EXPECT_EQ(writer.BytesWritten(), std::filesystem::file_size(path));

    const auto back = test::ReadFile(path);
    ASSERT_TRUE(back.error.empty()) << back.error;
    const auto packets = test::PacketsOf(back);
    ASSERT_EQ(packets.size(), kept.size());
    const bool pcapng = CaptureFormatForPath(path) == CaptureFormat::Pcapng;
    // File time = start + bus time, except that a SOF whose bus time is not after the SOF
    // before it (the demonstration analyzer counts time from each frame's start) comes one
    // frame after that SOF, and the packets of its frame move with it.
    std::uint64_t previous = writer.StartTimeNs();
    std::uint64_t shiftNs = 0;
    std::optional<std::uint64_t> previousSof;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        std::uint64_t expected = previous;
        if (kept[i].time != usbdk::UnsetTime) {
            expected = ExpectedNs(writer.StartTimeNs(), kept[i].time) + shiftNs;
            if (!kept[i].bytes.empty() && kept[i].bytes[0] == 0xA5) {
                if (previousSof && expected <= *previousSof) {
                    const std::uint64_t due =
                        *previousSof + (kept[i].speed == UsbSpeed::High ? 125000u : 1000000u);
                    shiftNs += due - expected;
                    expected = due;
                }
                previousSof = expected;
            }
        }
        ASSERT_EQ(packets[i].bytes, kept[i].bytes) << "packet " << i;
        ASSERT_EQ(packets[i].timestampNs, expected) << "packet " << i;
        if (!s.family) {
            ASSERT_GE(packets[i].timestampNs, previous) << "the demonstration's time runs on";
        }
        if (pcapng) {
            ASSERT_EQ(packets[i].speed, FileSpeed(kept[i].speed)) << "packet " << i;
        }
        previous = expected;
    }

    if (pcapng) {
        std::vector<KeptEvent> expected;
        for (const auto& e : keep_.Events()) {
            // A handshake without the host's chirp is not one the file can say.
            if (e.kind != UsbElementKind::HighSpeedHandshake || (e.value & 2) != 0) {
                expected.push_back(e);
            }
        }
        const auto got = EventsReadBack(back, writer.StartTimeNs());
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(got[i].kind, expected[i].kind);
            EXPECT_EQ(Ns(got[i].time), Ns(expected[i].time));
            EXPECT_LE(std::abs(Ns(got[i].duration) - Ns(expected[i].duration)), 1);
            EXPECT_EQ(got[i].value, expected[i].value);
        }
        if (std::string(s.scenario) == "bus-reset-suspend") {
            EXPECT_FALSE(expected.empty()) << "the scenario has resets and suspends";
        }
    }

    if (!std::string(LATTICE_TSHARK).empty()) {
        const auto t = test::RunTshark(path);
        EXPECT_EQ(t.status, 0);
        ASSERT_EQ(t.packets.size(), kept.size());
        // Packet by packet: tshark finds a bad CRC exactly where the packet has one, and marks
        // nothing else malformed, but for what Wireshark 4.0 cannot judge: the packets of
        // extended (link power management) transactions, which it does not dissect, and the
        // content of the control transfers it decodes above the link layer (the simulation's
        // descriptors are made-up bytes).
        long crcDamaged = 0;
        long disagreements = 0;
        for (std::size_t i = 0; i < kept.size(); ++i) {
            const auto& p = kept[i];
            const usbdk::UsbPacket packet(
                usbdk::PacketBytes(p.bytes.data(), static_cast<std::uint32_t>(p.bytes.size())), 0.0,
                p.speed);
            if (p.from == UsbElementKind::ExtendedTransaction) {
                continue;
            }
            const auto check = packet.Check();
            const bool badCrc = (check & usbdk::CheckCrcMismatch) != 0 &&
                                (check & (usbdk::CheckLength | usbdk::CheckInvalidCategory)) == 0;
            crcDamaged += badCrc;
            const bool disputed = s.splitHandshakesDisputed &&
                                  p.from == UsbElementKind::SplitTransaction && p.isHandshake;
            const bool agrees =
                t.packets[i].BadCrc() == badCrc &&
                (!t.packets[i].malformed || t.packets[i].usbLayer || check != 0 || disputed);
            if (!agrees && ++disagreements <= 5) {
                ADD_FAILURE() << "packet " << i << " (PID 0x" << std::hex << int(p.bytes[0])
                              << std::dec << ", " << p.bytes.size() << " bytes): tshark crc5 "
                              << t.packets[i].crc5 << " crc16 " << t.packets[i].crc16
                              << (t.packets[i].malformed ? " malformed" : "") << "; check 0x"
                              << std::hex << check;
            }
        }
        EXPECT_EQ(disagreements, 0);
        if (s.damaged) {
            EXPECT_GT(crcDamaged, 0);
        } else {
            EXPECT_EQ(crcDamaged, 0);
            EXPECT_EQ(t.malformed.find("USBLL 1 Invalid Packet ID"), std::string::npos);
        }
    }
    if (!std::string(LATTICE_CAPINFOS).empty()) {
        EXPECT_EQ(test::CapinfosPackets(path), static_cast<long>(kept.size()));
    }
}

INSTANTIATE_TEST_SUITE_P(Recordings, CaptureRecordingRoundTripThreadedTest,
                         ::testing::ValuesIn(Scenarios),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace capture
