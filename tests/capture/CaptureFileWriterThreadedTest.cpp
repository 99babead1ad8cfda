// The capture writer with elements made by the test (the test thread or a feeder thread plays
// the recording thread): what a pcapng and a pcap file hold, record by record; a disk that
// stalls (packets dropped whole, counted exactly, reported once); a disk that fills up (the
// file stays readable up to its last complete block); stopping the saving while elements flow.

#include "capture/CaptureFileWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>

#include "WriterTestFiles.h"
#include "WriterTestSupport.h"
#include "capture/PcapFormat.h"
#include "platform/TextEncoding.h"
#include "usbdk/PacketBuilders.h"
#include "usbdk/UsbElements.h"

namespace capture {
namespace {

using test::ExpectedNs;
using test::KeepingSink;
using test::ReadFile;
using usbdk::UsbElementKind;
using usbdk::UsbPacket;
using usbdk::UsbSpeed;
using E = BusEventCode;

// The element factory takes the kind as a plain 32-bit number.
constexpr std::uint32_t Kind(UsbElementKind k) {
    return static_cast<std::uint32_t>(k);
}

UsbPacket Packet(const usbdk::PacketBytes& bytes, double time, UsbSpeed speed) {
    return UsbPacket(bytes, time, speed);
}

// The payload is seed, seed + 7, seed + 14 and so on, modulo 256, so seed 1 gives 1, 8, 15.
// Different seeds give different packets, which lets a test notice a lost or swapped one. The
// finished packet is 3 bytes longer than the payload: PID and two CRC bytes.
usbdk::PacketBytes Data(std::uint8_t pid, std::uint32_t length, std::uint8_t seed) {
    std::vector<std::uint8_t> payload(length);
    for (std::uint32_t i = 0; i < length; ++i) {
        payload[i] = static_cast<std::uint8_t>(seed + i * 7);
    }
    return usbdk::MakeDataPacket(pid, payload.data(), length);
}

// Hands one element to the sink the way a recording thread does.
template <class T>
void Deliver(usbdk::IUsbElementSink& sink, UsbElementKind kind,
             const std::function<void(T&)>& fill) {
    // The cast is unchecked, so the kind passed in must be the one whose element type is T.
    auto* e = static_cast<T*>(usbdk::GetElementFactory().Create(Kind(kind)));
    fill(*e);
    sink.OnElement(e);
    // The test gives up its own reference as soon as OnElement returns; a sink that needs the
    // element later must have taken a reference or a copy by then.
    e->Release();
}

// A high-speed IN transaction with `payload` data bytes at time t.
void DeliverIn(usbdk::IUsbElementSink& sink, double t, std::uint32_t payload, std::uint8_t seed) {
    // Three packets at t, t + 100 ns and t + 2.2 us. Even seeds send DATA0 (0xC3) and odd seeds
    // DATA1 (0x4B), so counting seeds upwards alternates the PIDs as a real endpoint does.
    Deliver<usbdk::UsbTransactionElement>(sink, UsbElementKind::Transaction, [&](auto& x) {
        x.token = Packet(usbdk::MakeTokenPacket(0x69, 5, 1), t, UsbSpeed::High);
        x.data = Packet(Data(seed % 2 ? 0x4B : 0xC3, payload, seed), t + 100e-9, UsbSpeed::High);
        x.handshake = Packet(usbdk::MakeHandshakePacket(0xD2), t + 2.2e-6, UsbSpeed::High);
    });
}

// Every element kind once, with times chosen so that rounding shows.
void DeliverEveryKind(usbdk::IUsbElementSink& sink) {
    // Twelve elements holding 14 packets. The order and the times are mirrored row by row in
    // EveryKindRecords, so any change here needs the same change there and in EveryKindPackets.
    Deliver<usbdk::UsbStartOfFrameElement>(sink, UsbElementKind::StartOfFrame, [](auto& x) {
        x.packet = Packet(usbdk::MakeSofPacket(1), 0.000001, UsbSpeed::Full);
    });
    Deliver<usbdk::UsbTransactionElement>(sink, UsbElementKind::Transaction, [](auto& x) {
        // 2000.4 ns must round down to 2000; the handshake at 4000.6 ns must round up to 4001.
        x.token = Packet(usbdk::MakeTokenPacket(0x2D, 0, 0), 0.0000020004, UsbSpeed::Full);
        x.data = Packet(Data(0xC3, 8, 1), 0.000003, UsbSpeed::Full);
        x.handshake = Packet(usbdk::MakeHandshakePacket(0xD2), 0.0000040006, UsbSpeed::Full);
    });
    Deliver<usbdk::UsbPowerElement>(sink, UsbElementKind::Power, [](auto& x) {
        x.time = 0.00001;
        x.state = 1;
    });
    Deliver<usbdk::UsbResetElement>(sink, UsbElementKind::Reset, [](auto& x) {
        // One element becomes three events: line state SE0 and bus reset at 1 ms, and the return
        // to J at the end, 1 ms + 10.5 ms = 11.5 ms.
        x.time = 0.001;
        x.duration = 0.0105;
    });
    Deliver<usbdk::UsbTransactionElement>(sink, UsbElementKind::Transaction, [](auto& x) {
        x.token = Packet(usbdk::MakeTokenPacket(0x69, 3, 2), 0.02, UsbSpeed::High);
        x.data = Packet(Data(0x4B, 1024, 2), 0.0200001, UsbSpeed::High);
        // Without a time of its own, the handshake takes the data packet's stamp, 20000100 ns.
        x.handshake = Packet(usbdk::MakeHandshakePacket(0xD2), usbdk::UnsetTime, UsbSpeed::High);
    });
    // A start-split SETUP to a full-speed device behind a hub, bytes as another analyzer
    // captured them (split-nyet.pcap, frames 4-7).
    Deliver<usbdk::UsbSplitTransactionElement>(sink, UsbElementKind::SplitTransaction, [](auto& x) {
        const std::uint8_t split[] = {0x78, 0x17, 0x02, 0x70};
        const std::uint8_t setup[] = {0x2D, 0x00, 0x10};
        const std::uint8_t data[] = {0xC3, 0x00, 0x05, 0x03, 0x00, 0x00,
                                     0x00, 0x00, 0x00, 0xEA, 0xC7};
        x.split = usbdk::CreatePacket(split, 4, 0.03, UsbSpeed::High, false);
        x.token = usbdk::CreatePacket(setup, 3, 0.0300001, UsbSpeed::High, false);
        x.data = usbdk::CreatePacket(data, 11, 0.0300002, UsbSpeed::High, false);
        x.handshake = Packet(usbdk::MakeHandshakePacket(0xD2), 0.0300003, UsbSpeed::High);
    });
    // A packet of no transaction: an invalid PID.
    Deliver<usbdk::UsbPacketElement>(sink, UsbElementKind::Packet, [](auto& x) {
        const std::uint8_t invalid[] = {0xFF};
        x.packet = usbdk::CreatePacket(invalid, 1, 0.035, UsbSpeed::High, false);
    });
    Deliver<usbdk::UsbSuspendElement>(sink, UsbElementKind::Suspend, [](auto& x) {
        // Gives two events, the suspend at 50 ms and the resume 4 ms later at 54 ms.
        x.time = 0.05;
        x.duration = 0.004;
    });
    Deliver<usbdk::UsbTransactionElement>(sink, UsbElementKind::Transaction, [](auto& x) {
        // The token is marked LowPre and the handshake Low, yet only one speed change is expected,
        // so both must count as low speed.
        x.token = Packet(usbdk::MakeTokenPacket(0x69, 2, 1), 0.06, UsbSpeed::LowPre);
        x.handshake = Packet(usbdk::MakeHandshakePacket(0x5A), 0.06001, UsbSpeed::Low);
    });
    Deliver<usbdk::UsbKeepAliveElement>(sink, UsbElementKind::KeepAlive,
                                        [](auto& x) { x.time = 0.061; });
    Deliver<usbdk::UsbSingleEndedOneElement>(sink, UsbElementKind::SingleEndedOne,
                                             [](auto& x) { x.time = 0.07; });
    Deliver<usbdk::UsbHighSpeedHandshakeElement>(sink, UsbElementKind::HighSpeedHandshake,
                                                 [](auto& x) {
                                                     x.time = 0.08;
                                                     // This result is expected to give two events, a
                                                     // valid device chirp and a valid host chirp, with
                                                     // the same time.
                                                     x.result = 3;
                                                 });
}

// One record as it should be read back. The packet flag says which fields count: pid and length
// for a packet, event for anything else.
struct Expected {
    bool packet;
    E event;                // events
    std::uint8_t pid;       // packets: the first byte
    std::uint32_t length;   // packets
    std::uint64_t offsetNs; // after the start
};

// Worked out by hand from DeliverEveryKind: nearest nanosecond, a packet without a time takes
// the previous one's, speed-change events before the first packet of a new speed.
const Expected EveryKindRecords[] = {
    {false, E::CaptureStartedAuto, 0, 0, 0},
    {false, E::SpeedChangedFull, 0, 0, 1000},
    {true, E::None, 0xA5, 3, 1000},
    {true, E::None, 0x2D, 3, 2000},
    {true, E::None, 0xC3, 11, 3000},
    {true, E::None, 0xD2, 1, 4001},
    {false, E::VbusValid, 0, 0, 10000},
    {false, E::LineStateSe0, 0, 0, 1000000},
    {false, E::BusReset, 0, 0, 1000000},
    {false, E::FullSpeedJ, 0, 0, 11500000},
    {false, E::SpeedChangedHigh, 0, 0, 20000000},
    {true, E::None, 0x69, 3, 20000000},
    {true, E::None, 0x4B, 1027, 20000100},
    {true, E::None, 0xD2, 1, 20000100},
    {true, E::None, 0x78, 4, 30000000},
    {true, E::None, 0x2D, 3, 30000100},
    {true, E::None, 0xC3, 11, 30000200},
    {true, E::None, 0xD2, 1, 30000300},
    {true, E::None, 0xFF, 1, 35000000},
    {false, E::Suspend, 0, 0, 50000000},
    {false, E::Resume, 0, 0, 54000000},
    {false, E::SpeedChangedLow, 0, 0, 60000000},
    {true, E::None, 0x69, 3, 60000000},
    {true, E::None, 0x5A, 1, 60010000},
    {false, E::LowSpeedKeepAlive, 0, 0, 61000000},
    {false, E::Se1, 0, 0, 70000000},
    {false, E::DeviceChirpValid, 0, 0, 80000000},
    {false, E::HostChirpValid, 0, 0, 80000000},
};
// 1 SOF, 3 + 3 for the two full transactions, 4 for the split one, 1 invalid packet and 2 for the
// transaction without data.
constexpr std::size_t EveryKindPackets = 14;

std::vector<std::uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads in the machine's own byte order; memcpy is used because the position may not be aligned
// for a 32-bit load. The caller must make sure that four bytes from `at` lie inside the vector.
std::uint32_t U32At(const std::vector<std::uint8_t>& b, std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// The options of the file's last block when it is an interface statistics block, by code.
std::map<std::uint16_t, std::vector<std::uint8_t>> LastStatistics(const std::string& path) {
    std::map<std::uint16_t, std::vector<std::uint8_t>> options;
    const auto b = FileBytes(path);
    if (b.size() < 12) {
        return options;
    }
    // A pcapng block repeats its length at its end, so the last block can be found from the back
    // of the file: with 1000 bytes and a trailing length of 100 it starts at 900.
    const std::uint32_t length = U32At(b, b.size() - 4);
    const std::size_t start = b.size() - length;
    // The length is tested first because a length beyond the file makes start wrap round; the
    // short circuit then keeps U32At from reading there.
    if (length > b.size() || U32At(b, start) != BlockInterfaceStatistics) {
        return options;
    }
    // Options begin after type, length, interface number (4 bytes each) and the 8-byte timestamp,
    // hence 20. The bound leaves out the trailing length, which is not an option.
    for (std::size_t at = start + 20; at + 4 <= b.size() - 4;) {
        std::uint16_t code, size;
        std::memcpy(&code, &b[at], 2);
        std::memcpy(&size, &b[at + 2], 2);
        if (code == OptEndOfOptions) {
            break;
        }
        options[code].assign(b.begin() + static_cast<long>(at) + 4,
                             b.begin() + static_cast<long>(at) + 4 + size);
        // Steps over the 4-byte option header and the value rounded up to 4: a value of 8 bytes
        // moves on by 12, and so does one of 5.
        at += 4 + ((size + 3u) & ~3u);
    }
    return options;
}

// A value that is not 8 bytes long gives 0, so a missing counter looks like a zero one. Tests that
// expect 0 must first check that the option is there.
std::uint64_t U64Of(const std::vector<std::uint8_t>& v) {
    std::uint64_t x = 0;
    if (v.size() == 8) {
        std::memcpy(&x, v.data(), 8);
    }
    return x;
}

class CaptureFileWriterThreadedTest : public ::testing::Test {
protected:
    // Status reports go to the fixture's log unless a test replaces the context. The default queue
    // of 16 MiB is large for these tests; the slow-disk test passes a small one to force drops.
    CaptureWriterOptions Options(std::size_t queue = 16u << 20) {
        CaptureWriterOptions o;
        o.queueBytes = queue;
        o.callback = &test::StatusLog::Callback;
        o.context = &log_;
        return o;
    }

    test::ScratchFolder folder_;
    test::StatusLog log_;
    // Shared by all writers a test makes, so it keeps collecting across them; tests with several
    // writers must allow for what earlier ones passed on.
    KeepingSink keep_;
};

TEST_F(CaptureFileWriterThreadedTest, EveryKindOfElementIsStoredInOrderWithItsTimes) {
    // The endings cover both formats, a capital-letter ending and no ending at all. Which format
    // each one means is asked of CaptureFormatForPath, and the file read back must agree with it.
    for (const char* name :
         {"every-kind.pcapng", "every-kind.pcap", "every-kind.PCAP", "every-kind"}) {
        SCOPED_TRACE(name);
        const std::string path = folder_.File(name);
        const bool pcapng = CaptureFormatForPath(path) == CaptureFormat::Pcapng;
        CaptureFileWriter writer(path, Options());
        // The writer sits in the middle of the chain: it saves what it sees and passes each
        // element on to this sink, whose packets later serve as the reference for the file.
        writer.next = &keep_;
        writer.Start();
        DeliverEveryKind(writer);
        writer.Stop();
        EXPECT_FALSE(writer.IsSaving());
        EXPECT_EQ(writer.PacketsSeen(), EveryKindPackets);
        EXPECT_EQ(writer.PacketsWritten(), EveryKindPackets);
        EXPECT_EQ(writer.PacketsDropped(), 0u);
        // Compared after Stop, when the counter and the size on disk must have settled to the same
        // value.
        EXPECT_EQ(writer.BytesWritten(), std::filesystem::file_size(path));
        EXPECT_TRUE(writer.Error().empty()) << writer.Error();
        EXPECT_TRUE(log_.Reports().empty());

        const auto back = ReadFile(path);
        ASSERT_TRUE(back.error.empty()) << back.error;
        EXPECT_EQ(back.format, pcapng ? CaptureFormat::Pcapng : CaptureFormat::Pcap);
        std::vector<Expected> expected;
        for (const auto& e : EveryKindRecords) {
            // Classic pcap has no place for events, so for it only the 14 packet rows of the 28
            // remain.
            if (e.packet || pcapng) {
                expected.push_back(e);
            }
        }
        ASSERT_EQ(back.records.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(i);
            const auto& got = back.records[i];
            // Offsets are relative to the start the writer chose for itself, since no recording
            // start was given in the options.
            EXPECT_EQ(got.timestampNs, writer.StartTimeNs() + expected[i].offsetNs);
            if (expected[i].packet) {
                ASSERT_EQ(got.kind, CaptureRecord::Kind::Packet);
                EXPECT_EQ(got.bytes.size(), expected[i].length);
                EXPECT_EQ(got.bytes[0], expected[i].pid);
            } else {
                ASSERT_EQ(got.kind, CaptureRecord::Kind::Event);
                EXPECT_EQ(got.event, expected[i].event);
            }
        }
        // Every packet's bytes as they passed.
        const auto kept = keep_.Packets();
        const auto packets = test::PacketsOf(back);
        ASSERT_EQ(packets.size(), EveryKindPackets);
        for (std::size_t i = 0; i < packets.size(); ++i) {
            // keep_ also holds the packets of the file names tried before, so only its last 14 are
            // compared: on the second name it holds 28 and the comparison starts at 14.
            EXPECT_EQ(packets[i].bytes, kept[kept.size() - EveryKindPackets + i].bytes) << i;
        }

        // The headers, read from the bytes.
        const auto bytes = FileBytes(path);
        if (pcapng) {
            ASSERT_GE(bytes.size(), 64u);
            EXPECT_EQ(U32At(bytes, 0), BlockSectionHeader);
            EXPECT_EQ(U32At(bytes, 8), ByteOrderMagic);
            // The section header's fixed part is 24 bytes and the option's code and length take 4
            // more, so the text starts at 28 and runs for 7 characters.
            EXPECT_EQ(std::string(bytes.begin() + 28, bytes.begin() + 35), "Lattice");
            // The section block starts at 0, so its length is also the offset of the interface
            // block behind it.
            const std::size_t idb = U32At(bytes, 4);
            EXPECT_EQ(U32At(bytes, idb), BlockInterfaceDescription);
            EXPECT_EQ(bytes[idb + 8] | bytes[idb + 9] << 8, 288);
            // Type, length, link type with its reserved field, and snap length take 16 bytes, so
            // the first option is here and its value 4 bytes later.
            EXPECT_EQ(bytes[idb + 16] | bytes[idb + 17] << 8, OptIfTsResol);
            EXPECT_EQ(bytes[idb + 20], 9) << "nanoseconds";
            const auto stats = LastStatistics(path);
            // Avoids the exception at() throws for a missing option; the empty value reads as 0
            // and the comparison fails instead.
            EXPECT_EQ(U64Of(stats.count(OptIsbIfRecv) ? stats.at(OptIsbIfRecv)
                                                      : std::vector<std::uint8_t>{}),
                      EveryKindPackets);
            // Checked for presence first, because U64Of would return the expected 0 for a missing
            // counter too.
            ASSERT_EQ(stats.count(OptIsbIfDrop), 1u);
            EXPECT_EQ(U64Of(stats.at(OptIsbIfDrop)), 0u);
        } else {
            ASSERT_GE(bytes.size(), 24u);
            EXPECT_EQ(U32At(bytes, 0), PcapMagicNanoseconds);
            EXPECT_EQ(U32At(bytes, 16), 65535u);
            EXPECT_EQ(U32At(bytes, 20), 288u);
        }

        if (!std::string(LATTICE_TSHARK).empty()) {
            const auto t = test::RunTshark(path);
            EXPECT_EQ(t.status, 0);
            // Wireshark marks the invalid PID, and nothing else.
            EXPECT_EQ(std::count(t.malformed.begin(), t.malformed.end(), '\n'), 1) << t.malformed;
            EXPECT_NE(t.malformed.find("Invalid Packet ID (0xff)"), std::string::npos);
            EXPECT_EQ(t.packets.size(), EveryKindPackets);
            EXPECT_EQ(t.BadCrcs(), 0);
        }
        if (!std::string(LATTICE_CAPINFOS).empty()) {
            EXPECT_EQ(test::CapinfosPackets(path), static_cast<long>(EveryKindPackets));
        }
    }
}

// Feeds high-speed IN transactions on a thread of its own, as a recording thread would.
std::future<void> Feed(usbdk::IUsbElementSink& sink, int transactions, std::uint32_t payload) {
    // The sink is held by reference and must outlive the task. A future from std::async waits in
    // its destructor, so a caller that wants to go on meanwhile has to keep it. Seeds wrap after
    // 256 transactions, so payloads repeat and only the times, 10 us apart, stay distinct.
    return std::async(std::launch::async, [&sink, transactions, payload] {
        for (int i = 0; i < transactions; ++i) {
            DeliverIn(sink, i * 1e-5, payload, static_cast<std::uint8_t>(i));
        }
    });
}

// The packets of the file, in order, are the kept ones minus some: each read packet is found
// at or after the place of the previous one, with its timestamp.
void ExpectOrderedSubset(const std::vector<test::ReadRecord>& read,
                         const std::vector<test::KeptPacket>& kept, std::uint64_t startNs) {
    // Never moves back, which is what proves the order: a file packet that belongs before the
    // previous match cannot be found any more.
    std::size_t k = 0;
    for (std::size_t i = 0; i < read.size(); ++i) {
        // Bytes alone would not do: handshakes are all alike and payloads repeat, so the timestamp
        // has to match as well.
        while (k < kept.size() && !(kept[k].bytes == read[i].bytes &&
                                    ExpectedNs(startNs, kept[k].time) == read[i].timestampNs)) {
            ++k;
        }
        ASSERT_LT(k, kept.size()) << "file packet " << i << " was never offered, or out of order";
        // Steps past the match, so a packet stored twice cannot be matched twice with the same
        // kept one.
        ++k;
    }
}

TEST_F(CaptureFileWriterThreadedTest, ASlowDiskDropsWholePacketsCountsThemAndSaysSoOnce) {
    const std::string path = folder_.File("slow.pcapng");
    auto file = std::make_unique<test::TestOutputFile>();
    // The writer takes over the file object, so this pointer may be used only while the writer
    // lives.
    auto* disk = file.get();
    // 4000 transactions of 3 + 515 + 1 bytes come to about 2 MB, far more than the 256 KiB queue,
    // so with a held disk packets have to be dropped.
    CaptureFileWriter writer(path, Options(256u << 10), std::move(file));
    writer.next = &keep_;
    // Opened before the disk is held, so that the stall hits the recording and not the opening of
    // the file.
    ASSERT_TRUE(writer.Open());
    disk->Hold();
    writer.Start();
    constexpr int Transactions = 4000;
    // The recording thread gets through while the disk takes nothing.
    auto feeding = Feed(writer, Transactions, 512);
    // If the writer made its caller wait for queue space, the feeder could not finish while the
    // disk is held, and this would time out instead of becoming ready.
    ASSERT_EQ(feeding.wait_for(std::chrono::seconds(30)), std::future_status::ready)
        << "the recording thread waited for the disk";
    EXPECT_TRUE(disk->Waiting());
    // The disk must go on before Stop, so that the queued packets can still reach the file and be
    // counted as written.
    disk->Let();
    writer.Stop();

    // Token, data and handshake for each transaction, 12000 packets.
    const std::uint64_t seen = 3 * Transactions;
    EXPECT_EQ(keep_.Elements(), static_cast<std::size_t>(Transactions))
        << "every element passed on";
    EXPECT_EQ(writer.PacketsSeen(), seen);
    EXPECT_GT(writer.PacketsDropped(), 0u);
    // Each packet seen is either written or dropped, never both and never neither.
    EXPECT_EQ(writer.PacketsWritten() + writer.PacketsDropped(), seen);
    const auto reports = log_.Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].code, usbdk::AnalyzerStatus::Warning);
    // The text carries the final count, so the single report has to wait until no more packets can
    // be dropped.
    EXPECT_EQ(reports[0].detail, std::to_wstring(writer.PacketsDropped()) +
                                     L" packets were not saved: the disk was too slow.");

    const auto back = ReadFile(path);
    ASSERT_TRUE(back.error.empty()) << back.error;
    const auto packets = test::PacketsOf(back);
    EXPECT_EQ(packets.size(), writer.PacketsWritten());
    ExpectOrderedSubset(packets, keep_.Packets(), writer.StartTimeNs());
    const auto stats = LastStatistics(path);
    ASSERT_EQ(stats.count(OptIsbIfDrop), 1u);
    EXPECT_EQ(U64Of(stats.at(OptIsbIfDrop)), writer.PacketsDropped());
    ASSERT_EQ(stats.count(OptIsbIfRecv), 1u);
    // The received counter includes the dropped packets, so a reader of the file can tell how many
    // are absent.
    EXPECT_EQ(U64Of(stats.at(OptIsbIfRecv)), seen);
    if (!std::string(LATTICE_CAPINFOS).empty()) {
        EXPECT_EQ(test::CapinfosPackets(path), static_cast<long>(writer.PacketsWritten()));
    }
}

TEST_F(CaptureFileWriterThreadedTest, AFullDiskStopsTheSavingAndLeavesAReadableFile) {
    // Header sizes: pcapng section 44 (24 fixed, shb_userappl "Lattice" 12, end of options 4,
    // length 4) + interface 32 (16 fixed, if_tsresol 8, end 4, length 4) = 76; pcap 24.
    // Then the pcapng capture-start event (32) and enhanced packet blocks of 36 + the packet
    // padded to 4; pcap records of 16 + the packet.
    const struct {
        const char* name;
        const char* file;
        // Bytes the test file takes before it reports a full disk.
        std::uint64_t room;
        // Whether the file headers fit. It decides between the two wordings of the report, and
        // without headers there is no file to read back.
        bool opens;
    } cases[] = {
        {"within the pcapng headers", "a.pcapng", 50, false},
        {"right after the pcapng headers", "b.pcapng", 76, true},
        {"inside the capture-start event", "c.pcapng", 90, true},
        {"right after the capture-start event", "h.pcapng", 108, true},
        {"after some packets, pcapng", "d.pcapng", 20011, true},
        {"after many packets, pcapng", "e.pcapng", 600001, true},
        {"within the pcap header", "f.pcap", 10, false},
        {"after some packets, pcap", "g.pcap", 30007, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder_.File(c.file);
        // Each case has its own log and sink, so "exactly one report" and the packet comparison
        // are not disturbed by the cases before it.
        test::StatusLog log;
        auto options = Options();
        options.context = &log;
        KeepingSink keep;
        CaptureFileWriter writer(path, options, std::make_unique<test::TestOutputFile>(c.room));
        writer.next = &keep;
        writer.Start();
        // The data packets alone come to over 1 MB in either format, more than the largest room of
        // 600001 bytes, so every case does run out of space.
        constexpr int Transactions = 2000;
        // Waits for the feeder to finish, so the elements still flowing after the error are part
        // of the test.
        Feed(writer, Transactions, 512).get();
        writer.Stop();

        EXPECT_EQ(keep.Elements(), static_cast<std::size_t>(Transactions))
            << "the recording went on";
        const auto reports = log.Reports();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].code, usbdk::AnalyzerStatus::Warning);
        const std::wstring expected =
            c.opens ? L"Saving the recording to \"" : L"Cannot save the recording to \"";
        // rfind with position 0 matches only at the start, so a result of 0 means that the text
        // begins with this wording and the quoted path.
        EXPECT_EQ(reports[0].detail.rfind(expected + platform::FromUtf8(path) + L"\"", 0), 0u)
            << platform::ToUtf8(reports[0].detail);
        EXPECT_NE(reports[0].detail.find(L"No space left on device"), std::wstring::npos);
        EXPECT_EQ(platform::FromUtf8(writer.Error()), reports[0].detail);
        if (!c.opens) {
            continue;
        }
        // Usually less than the room: a block that did not fit whole must not remain. With 90
        // bytes, the 76 of headers fit but the 32-byte start event would need 108.
        EXPECT_LE(std::filesystem::file_size(path), c.room);
        EXPECT_EQ(writer.BytesWritten(), std::filesystem::file_size(path));
        const auto back = ReadFile(path);
        ASSERT_TRUE(back.error.empty()) << back.error;
        const auto packets = test::PacketsOf(back);
        EXPECT_EQ(packets.size(), writer.PacketsWritten());
        EXPECT_LE(writer.PacketsWritten(), writer.PacketsSeen());
        // Fewer than the 6000 offered, which shows that the full disk really cut the file short.
        EXPECT_LT(writer.PacketsWritten(), 3u * Transactions);
        // Nothing was dropped before the error, so the file holds the first packets.
        const auto kept = keep.Packets();
        // Compares from the first packet on, which is stricter than an ordered subset: a gap
        // anywhere before the error fails here.
        for (std::size_t i = 0; i < packets.size(); ++i) {
            ASSERT_EQ(packets[i].bytes, kept[i].bytes) << i;
            ASSERT_EQ(packets[i].timestampNs, ExpectedNs(writer.StartTimeNs(), kept[i].time)) << i;
        }
        if (!std::string(LATTICE_TSHARK).empty()) {
            const auto t = test::RunTshark(path);
            EXPECT_EQ(t.status, 0);
            EXPECT_EQ(t.malformed, "");
            EXPECT_EQ(t.packets.size(), packets.size());
        }
    }
}

TEST_F(CaptureFileWriterThreadedTest, StopSavingClosesTheFileWhileElementsFlowOn) {
    const std::string path = folder_.File("stopped.pcapng");
    CaptureFileWriter writer(path, Options());
    writer.next = &keep_;
    writer.Start();
    std::atomic<bool> stop{false};
    std::atomic<int> delivered{0};
    auto feeding = std::async(std::launch::async, [&] {
        for (int i = 0; !stop.load(); ++i) {
            DeliverIn(writer, i * 1e-5, 64, static_cast<std::uint8_t>(i));
            // Stored after the element has passed through, so the count never runs ahead of what
            // the sink has received.
            delivered.store(i + 1);
            if (i % 64 == 0) {
                // Short pauses hold the feeder back so that the queue does not fill up; the test
                // expects no drops.
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
    });
    // One deadline for both waiting loops, so that a writer that makes no progress leads to failed
    // checks and not to an endless test.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (writer.PacketsWritten() < 3000 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    writer.StopSaving();
    EXPECT_FALSE(writer.IsSaving());
    // Read after StopSaving has returned, so the further 2000 transactions all come when the
    // saving is already over.
    const int atStop = delivered.load();
    const std::uint64_t bytes = writer.BytesWritten();
    EXPECT_EQ(bytes, std::filesystem::file_size(path));
    while (delivered.load() < atStop + 2000 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The feeder is ended and waited for before the writer stops, so no element arrives during or
    // after Stop.
    stop.store(true);
    feeding.get();
    writer.Stop();

    EXPECT_EQ(keep_.Elements(), static_cast<std::size_t>(delivered.load()));
    EXPECT_GE(delivered.load(), atStop + 2000) << "elements flow on after the saving stopped";
    EXPECT_EQ(std::filesystem::file_size(path), bytes) << "nothing written after StopSaving";
    EXPECT_EQ(writer.PacketsDropped(), 0u);
    // Packets that pass after StopSaving must not count as seen, or the two numbers would differ
    // by at least the 6000 packets delivered later.
    EXPECT_EQ(writer.PacketsWritten(), writer.PacketsSeen());
    EXPECT_TRUE(log_.Reports().empty());
    const auto back = ReadFile(path);
    ASSERT_TRUE(back.error.empty()) << back.error;
    const auto packets = test::PacketsOf(back);
    ASSERT_EQ(packets.size(), writer.PacketsWritten());
    const auto kept = keep_.Packets();
    // The sink holds more than the file, so the loop runs over the file's packets, which must be
    // the first ones kept.
    for (std::size_t i = 0; i < packets.size(); ++i) {
        ASSERT_EQ(packets[i].bytes, kept[i].bytes) << i;
    }
    const auto stats = LastStatistics(path);
    ASSERT_EQ(stats.count(OptIsbIfRecv), 1u);
    EXPECT_EQ(U64Of(stats.at(OptIsbIfRecv)), writer.PacketsSeen());
}

TEST_F(CaptureFileWriterThreadedTest, AFileThatCannotBeMadeIsReportedOnceAndElementsPassOn) {
    const std::string dir = folder_.File("a-folder.pcapng");
    // A folder in the file's place makes the opening fail whatever rights the test runs with.
    std::filesystem::create_directory(dir);
    {
        CaptureFileWriter writer(dir, Options());
        EXPECT_FALSE(writer.Open());
        EXPECT_EQ(writer.Error(),
                  "Cannot save the recording to \"" + dir + "\": it is not a regular file.");
        writer.next = &keep_;
        // Starting after a failed Open is allowed: the writer only passes elements on and adds no
        // second report of the failure.
        writer.Start();
        DeliverEveryKind(writer);
        writer.Stop();
        EXPECT_TRUE(log_.Reports().empty()) << "Open already said so to its caller";
    }
    {
        CaptureFileWriter writer(dir, Options());
        writer.next = &keep_;
        // Here Start does the opening itself. It has no result to return, so the failure must come
        // through the status callback.
        writer.Start();
        EXPECT_FALSE(writer.IsSaving());
        DeliverEveryKind(writer);
        writer.Stop();
        const auto reports = log_.Reports();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].code, usbdk::AnalyzerStatus::Warning);
        EXPECT_EQ(reports[0].detail, L"Cannot save the recording to \"" + platform::FromUtf8(dir) +
                                         L"\": it is not a regular file.");
        EXPECT_EQ(writer.PacketsSeen(), 0u);
    }
    // Twelve elements from each of the two writers, though neither had a file.
    EXPECT_EQ(keep_.Elements(), 2 * 12u);
}

TEST_F(CaptureFileWriterThreadedTest, OneWriterSavesOneRecording) {
    const std::string path = folder_.File("once.pcap");
    CaptureFileWriter writer(path, Options());
    writer.next = &keep_;
    writer.Start();
    DeliverEveryKind(writer);
    writer.Stop();
    const auto size = std::filesystem::file_size(path);
    // A second Start must neither reopen nor extend the file, so size and packet count stay as the
    // first Stop left them, while the elements still reach the next sink: 12 + 12.
    writer.Start();
    DeliverEveryKind(writer);
    writer.Stop();
    EXPECT_EQ(std::filesystem::file_size(path), size);
    EXPECT_EQ(writer.PacketsWritten(), EveryKindPackets);
    EXPECT_EQ(keep_.Elements(), 2 * 12u);
}

} // namespace

// A saving that starts while the recording runs stamps with the recording's start, and the
// frames of an analyzer that counts time from each frame's start follow one another.
TEST_F(CaptureFileWriterThreadedTest, SavingLateUsesTheRecordingsStartAndFramesKeepRunning) {
    const std::string path = folder_.File("late.pcap");
    const std::uint64_t recordingStart = 1'700'000'000'000'000'000ull;
    CaptureWriterOptions options = Options();
    // Replaces the start the writer would otherwise choose, so stamps line up with a recording
    // that began before the saving did.
    options.recordingStartNs = recordingStart;
    CaptureFileWriter writer(path, options);
    EXPECT_TRUE(writer.ThreadEnded()) << "no thread before Start";
    writer.next = &keep_;
    writer.Start();
    EXPECT_EQ(writer.StartTimeNs(), recordingStart);
    for (int frame = 0; frame < 3; ++frame) {
        // Two frames of time counted from their own start, as the demonstration analyzer does.
        Deliver<usbdk::UsbStartOfFrameElement>(writer, UsbElementKind::StartOfFrame, [](auto& x) {
            x.packet = Packet(usbdk::MakeSofPacket(7), 2.5, UsbSpeed::Full);
        });
        Deliver<usbdk::UsbTransactionElement>(writer, UsbElementKind::Transaction, [](auto& x) {
            // Data and handshake stay unset and must not be stored, so each frame gives two
            // packets and the three frames six.
            x.token = Packet(usbdk::MakeTokenPacket(0x69, 1, 1), 2.5001, UsbSpeed::Full);
        });
    }
    writer.Stop();
    // Waits up to a second (100 times 10 ms), since the end of the thread may show a little after
    // Stop returns.
    for (int i = 0; i < 100 && !writer.ThreadEnded(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(writer.ThreadEnded());
    const auto packets = test::PacketsOf(ReadFile(path));
    ASSERT_EQ(packets.size(), 6u);
    const std::uint64_t first = recordingStart + 2'500'000'000ull;
    // The first SOF is taken at its own 2.5 s. Each later one repeats that time and is therefore
    // placed one full-speed frame, 1 ms, after the SOF before it, and its token follows 100 us
    // later: 2.5001 s in frame 1 becomes first + 1100000 ns.
    const std::uint64_t expected[] = {first,           first + 100000,  first + 1000000,
                                      first + 1100000, first + 2000000, first + 2100000};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(packets[i].timestampNs, expected[i]) << i;
    }
}

} // namespace capture
