// Replays every shared capture of other analyzers at full pace into a sink after the
// transaction assembler, and checks what the sink saw against figures taken from tshark and
// from the files' bus-event blocks, and a few transactions element by element.

#include "ReplaySupport.h"

#include "capture/ReplayAnalyzer.h"
#include "usbdk/UsbElements.h"
#include "usbdk/UsbPid.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using capture::ReplayAnalyzer;
using capture::ReplayOptions;
using capture::test::KeepingSink;
using capture::test::StatusLog;
using capture::test::WaitFor;
using usbdk::UsbElementKind;
using usbdk::UsbSpeed;

std::string CapturePath(const std::string& name) {
    return std::string(LATTICE_CAPTURES_DIR) + "/" + name;
}

// Every packet slot of the element that holds a packet, in bus order.
std::vector<const usbdk::UsbPacket*> PacketsOf(const usbdk::UsbElement& element) {
    std::vector<const usbdk::UsbPacket*> all;
    switch (element.GetKind()) {
    case UsbElementKind::Packet:
        all = {&static_cast<const usbdk::UsbPacketElement&>(element).packet};
        break;
    case UsbElementKind::StartOfFrame:
        all = {&static_cast<const usbdk::UsbStartOfFrameElement&>(element).packet};
        break;
    case UsbElementKind::Transaction: {
        const auto& t = static_cast<const usbdk::UsbTransactionElement&>(element);
        all = {&t.token, &t.data, &t.handshake};
        break;
    }
    case UsbElementKind::SplitTransaction: {
        const auto& s = static_cast<const usbdk::UsbSplitTransactionElement&>(element);
        all = {&s.split, &s.token, &s.data, &s.handshake};
        break;
    }
    case UsbElementKind::ExtendedTransaction: {
        const auto& e = static_cast<const usbdk::UsbExtendedTransactionElement&>(element);
        all = {&e.token, &e.extendedToken, &e.handshake};
        break;
    }
    default:
        break;
    }
    std::vector<const usbdk::UsbPacket*> present;
    for (const usbdk::UsbPacket* packet : all) {
        if (packet->IsPresent()) {
            present.push_back(packet);
        }
    }
    return present;
}

// The figures a replay of one file must reach.
struct Expected {
    const char* file;
    // tshark -r FILE -Y 'usbll && frame.len > 0' | wc -l
    std::size_t packets;
    // tshark -r FILE -Y 'usbll.pid == 0xa5' | wc -l (SOF); 0x5a NAK, 0x96 NYET, 0xd2 ACK,
    // 0x78 SPLIT, 0x2d SETUP
    std::size_t sofs, naks, nyets, acks, splits, setups;
    // Bus events: in ls-keepalive-divided-transaction.pcapng, counted from its custom blocks of
    // enterprise number 62392 (1781 with code 30; codes 12, 25, 16 then 25, 16: two resets
    // each ended by the low-speed J after it); in usb-fs-vcp.pcapng from its syslog texts
    // (tshark -Y '!usbll' -T fields -e syslog.msg): two "--- Bus Reset ---", each ended by
    // the line state after it, one "VBUS ON", one "Line state: Undefined (DP=1 / DM=1)".
    std::size_t keepAlives, resets, powers, singleEndedOnes;
};

const Expected Captures[] = {
    {"split-nyet.pcap", 690, 165, 20, 44, 78, 170, 18, 0, 0, 0, 0},
    {"ksolti-core-enum.pcap", 212, 46, 14, 0, 46, 0, 14, 0, 0, 0, 0},
    {"mouse.pcap", 2182, 0, 780, 0, 207, 0, 10, 0, 0, 0, 0},
    {"split-enum.pcap", 1924, 1606, 47, 0, 52, 60, 16, 0, 0, 0, 0},
    {"hackrf-connect.pcap", 909, 805, 4, 0, 32, 0, 11, 0, 0, 0, 0},
    {"bad-crcs.pcap", 6, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0},
    {"double-setup.pcap", 3, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0},
    {"ls-keepalive-divided-transaction.pcapng", 153, 0, 0, 0, 51, 0, 9, 1781, 2, 0, 0},
    {"usb-fs-vcp.pcapng", 533, 12, 193, 0, 43, 0, 15, 0, 2, 1, 1},
};

class ReplayOfCaptures : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::is_directory(LATTICE_CAPTURES_DIR)) {
            GTEST_SKIP() << "shared captures not found at " << LATTICE_CAPTURES_DIR;
        }
    }

    // Plays the whole file as fast as possible; no report may arrive.
    void Play(const std::string& file) {
        ReplayOptions options;
        options.speedFactor = ReplayOptions::AsFastAsPossible;
        auto* analyzer = ReplayAnalyzer::Create(CapturePath(file), options);
        analyzer->StartRecording(&sink, &StatusLog::Callback, &log);
        const bool ended = WaitFor([&] { return analyzer->Position().ended; });
        analyzer->StopRecording();
        const capture::ReplayPosition position = analyzer->Position();
        analyzer->Release();
        ASSERT_TRUE(ended) << file << " did not reach its end";
        EXPECT_FALSE(position.totalIsEstimate);
        EXPECT_EQ(position.playedSeconds, position.totalSeconds);
        for (const auto& entry : log.Entries()) {
            ADD_FAILURE() << file << ": report " << static_cast<int>(entry.code) << " "
                          << std::string(entry.detail.begin(), entry.detail.end());
        }
        EXPECT_EQ(sink.Starts(), 1);
        EXPECT_EQ(sink.Stops(), 1);
        EXPECT_EQ(sink.OutsideRecording(), 0);
    }

    // The first element of the kind whose first packet starts at `time`.
    const usbdk::UsbElement* At(UsbElementKind kind, double time) {
        for (const usbdk::UsbElement* element : sink.Elements()) {
            const auto packets = PacketsOf(*element);
            if (element->GetKind() == kind && !packets.empty() &&
                std::abs(packets.front()->time - time) < 1e-10) {
                return element;
            }
        }
        ADD_FAILURE() << "no element of kind " << static_cast<int>(kind) << " at " << time;
        return nullptr;
    }

    KeepingSink sink;
    StatusLog log;
};

class EveryCapture : public ReplayOfCaptures, public ::testing::WithParamInterface<Expected> {};

TEST_P(EveryCapture, PlaysToItsEndWithTheFilesPacketsAndEvents) {
    const Expected& expected = GetParam();
    Play(expected.file);

    std::size_t packets = 0;
    std::map<std::uint8_t, std::size_t> pids;
    std::map<UsbElementKind, std::size_t> kinds;
    double previous = -1.0;
    for (const usbdk::UsbElement* element : sink.Elements()) {
        ++kinds[element->GetKind()];
        for (const usbdk::UsbPacket* packet : PacketsOf(*element)) {
            ++packets;
            ++pids[packet->bytes[0]];
            EXPECT_GE(packet->time, 0.0);
            EXPECT_NE(packet->speed, UsbSpeed::NotSet);
        }
        // These files' times never go backwards, so neither do the elements'.
        if (element->GetTime() != usbdk::UnsetTime) {
            EXPECT_GE(element->GetTime(), previous) << expected.file;
            previous = element->GetTime();
        }
    }
    EXPECT_EQ(packets, expected.packets);
    EXPECT_EQ(kinds[UsbElementKind::StartOfFrame], expected.sofs);
    EXPECT_EQ(pids[usbdk::Pid::Sof], expected.sofs);
    EXPECT_EQ(pids[usbdk::Pid::Nak], expected.naks);
    EXPECT_EQ(pids[usbdk::Pid::Nyet], expected.nyets);
    EXPECT_EQ(pids[usbdk::Pid::Ack], expected.acks);
    EXPECT_EQ(pids[usbdk::Pid::Setup], expected.setups);
    EXPECT_EQ(kinds[UsbElementKind::SplitTransaction], expected.splits);
    EXPECT_EQ(kinds[UsbElementKind::KeepAlive], expected.keepAlives);
    EXPECT_EQ(kinds[UsbElementKind::Reset], expected.resets);
    EXPECT_EQ(kinds[UsbElementKind::Power], expected.powers);
    EXPECT_EQ(kinds[UsbElementKind::SingleEndedOne], expected.singleEndedOnes);
}

INSTANTIATE_TEST_SUITE_P(SharedCaptures, EveryCapture, ::testing::ValuesIn(Captures),
                         [](const ::testing::TestParamInfo<Expected>& info) {
                             std::string name = info.param.file;
                             for (char& c : name) {
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

void ExpectPacket(const usbdk::UsbPacket& packet, const std::vector<std::uint8_t>& bytes,
                  double time, UsbSpeed speed) {
    ASSERT_EQ(packet.bytes.Length(), bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        EXPECT_EQ(packet.bytes[static_cast<std::uint32_t>(i)], bytes[i]) << "byte " << i;
    }
    EXPECT_NEAR(packet.time, time, 1e-10);
    EXPECT_EQ(packet.speed, speed);
}

// From tshark -r split-nyet.pcap -V -x: frames 4-7, 14-16 and 172-174, times relative to
// frame 1 (the first record). Link type 288; the SPLIT packets make it high speed.
TEST_F(ReplayOfCaptures, SplitNyetHasItsSplitTransactionsSlotBySlot) {
    Play("split-nyet.pcap");
    const UsbSpeed high = UsbSpeed::High;

    // SSPLIT to hub 23 port 2, SETUP to 0.0, DATA0 with the 8-byte request, ACK.
    if (const auto* e = At(UsbElementKind::SplitTransaction, 0.000274383)) {
        const auto& s = static_cast<const usbdk::UsbSplitTransactionElement&>(*e);
        ExpectPacket(s.split, {0x78, 0x17, 0x02, 0x70}, 0.000274383, high);
        ExpectPacket(s.token, {0x2D, 0x00, 0x10}, 0.000274650, high);
        ExpectPacket(s.data, {0xC3, 0x00, 0x05, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0xEA, 0xC7},
                     0.000274966, high);
        ExpectPacket(s.handshake, {0xD2}, 0.000275466, high);
    }
    // CSPLIT, IN to 0.0, NAK: no data.
    if (const auto* e = At(UsbElementKind::SplitTransaction, 0.000319750)) {
        const auto& s = static_cast<const usbdk::UsbSplitTransactionElement&>(*e);
        ExpectPacket(s.split, {0x78, 0x97, 0x02, 0xA8}, 0.000319750, high);
        ExpectPacket(s.token, {0x69, 0x00, 0x10}, 0.000320000, high);
        EXPECT_FALSE(s.data.IsPresent());
        ExpectPacket(s.handshake, {0x5A}, 0.000320550, high);
    }
    // CSPLIT, SETUP to 3.0, NYET.
    if (const auto* e = At(UsbElementKind::SplitTransaction, 0.016864466)) {
        const auto& s = static_cast<const usbdk::UsbSplitTransactionElement&>(*e);
        ExpectPacket(s.split, {0x78, 0x97, 0x02, 0xA8}, 0.016864466, high);
        ExpectPacket(s.token, {0x2D, 0x03, 0x50}, 0.016864733, high);
        EXPECT_FALSE(s.data.IsPresent());
        ExpectPacket(s.handshake, {0x96}, 0.016865250, high);
    }
}

// From tshark -r ksolti-core-enum.pcap -V -x: frames 31-33 and 34-35. Link type 288; SOFs
// one millisecond apart make it full speed.
TEST_F(ReplayOfCaptures, KsoltiEnumerationHasItsSetupStageAndANakedIn) {
    Play("ksolti-core-enum.pcap");
    const UsbSpeed full = UsbSpeed::Full;
    if (const auto* e = At(UsbElementKind::Transaction, 0.029163683)) {
        const auto& t = static_cast<const usbdk::UsbTransactionElement&>(*e);
        ExpectPacket(t.token, {0x2D, 0x00, 0x10}, 0.029163683, full);
        ExpectPacket(t.data, {0xC3, 0x00, 0x05, 0x1B, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE9, 0x1F},
                     0.029167067, full);
        ExpectPacket(t.handshake, {0xD2}, 0.029175800, full);
    }
    if (const auto* e = At(UsbElementKind::Transaction, 0.029186117)) {
        const auto& t = static_cast<const usbdk::UsbTransactionElement&>(*e);
        ExpectPacket(t.token, {0x69, 0x00, 0x10}, 0.029186117, full);
        EXPECT_FALSE(t.data.IsPresent());
        ExpectPacket(t.handshake, {0x5A}, 0.029189350, full);
    }
}

// The file's events say full speed at capture start, then low speed before the first packet.
TEST_F(ReplayOfCaptures, KeepAliveCaptureIsPlayedAtTheSpeedItsEventsSet) {
    Play("ls-keepalive-divided-transaction.pcapng");
    std::size_t packets = 0;
    for (const usbdk::UsbElement* element : sink.Elements()) {
        for (const usbdk::UsbPacket* packet : PacketsOf(*element)) {
            EXPECT_EQ(packet->speed, UsbSpeed::Low);
            ++packets;
        }
    }
    EXPECT_EQ(packets, 153u);
}

} // namespace
