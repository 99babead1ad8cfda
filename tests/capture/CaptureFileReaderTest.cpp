/*
 * Checks the capture reader in three ways: real captures against fixed counts and against
 * Wireshark's tools, small pcap files built in memory, and paths that are not ordinary files.
 * ReadAll drains a reader into a Summary, which the count tests compare field by field. Tests on
 * built files go through FromBytes, so they need no disk. Damaged input is expected to end in a
 * CaptureFileError, thrown either on opening or by a later Next, after the intact records have
 * been delivered.
 */
#include "capture/CaptureFileReader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "CaptureBytes.h"

namespace capture {
namespace {

using test::Bytes;
using usbdk::UsbSpeed;

// What reading a whole file gave.
struct Summary {
    std::uint64_t packets = 0;
    std::uint64_t naks = 0;
    std::uint64_t sofs = 0;
    // Comes from the reader's own counter, because zero-length records are never handed out by
    // Next.
    std::uint64_t empty = 0;
    std::map<BusEventCode, int> events; // coded events, custom blocks and texts together
    int uncodedTexts = 0;
    std::set<std::uint32_t> packetLinkTypes;
    // A set, so that a file in which even one packet gets another speed fails the comparison with
    // a single expected speed.
    std::set<UsbSpeed> packetSpeeds;
};

// Consumes the reader, so it can be used once per reader. Packets are told apart by their first
// byte, the PID (0x5A for NAK, 0xA5 for SOF), and reading bytes[0] relies on the reader skipping
// records without bytes.
Summary ReadAll(CaptureFileReader& reader) {
    Summary s;
    CaptureRecord r;
    while (reader.Next(r)) {
        if (r.kind == CaptureRecord::Kind::Packet) {
            ++s.packets;
            // The comparison adds 0 or 1.
            s.naks += r.bytes[0] == 0x5A;
            s.sofs += r.bytes[0] == 0xA5;
            s.packetLinkTypes.insert(r.linkType);
            s.packetSpeeds.insert(r.speed);
        } else if (r.event == BusEventCode::None) {
            ++s.uncodedTexts;
        } else {
            ++s.events[r.event];
        }
    }
    // Taken after the loop, since the counter is complete only when the last record has been
    // passed.
    s.empty = reader.EmptyRecordsSkipped();
    // Next returning false must mean the real end of the file, not an early stop with bytes left
    // over.
    EXPECT_EQ(reader.BytesRead(), reader.FileSize());
    return s;
}

// The name given here is the path that errors carry, and the damaged-file test compares against
// it.
std::unique_ptr<CaptureFileReader> FromBytes(const Bytes& b) {
    return CaptureFileReader::Open(std::make_unique<MemoryByteSource>(b.Data(), "test.pcap"));
}

// The real captures of other analyzers. Expected figures come from Wireshark's tools, not from
// this reader: packets = `capinfos -c` minus the zero-length records (`tshark -Y
// 'frame.cap_len == 0'`), NAKs and SOFs = `tshark -r FILE -Y 'usbll.pid == 0x5a'` (0xa5) | wc -l.
// Custom event blocks of ls-keepalive were counted per code by a python3 walk over the
// big-endian blocks (type 0x40000BAD, code = low byte of the fifth word); the text events of
// usb-fs-vcp by `tshark -Y 'frame.interface_id == 1' -T fields -e syslog.msg` (39 texts:
// 22 "Folded ...", "Periodic update" and "Trigger input = 1" carry no code).
struct RealCapture {
    const char* file;
    CaptureFormat format;
    std::uint64_t packets, naks, sofs, empty;
    std::uint32_t linkType;
    UsbSpeed speed;
    std::map<BusEventCode, int> events;
    int uncodedTexts;
};

// Coded events and uncoded texts together must account for every text: for usb-fs-vcp the codes
// add up to 1 + 1 + 2 + 2 + 4 + 4 + 1 = 15, and with 24 uncoded that makes the 39 texts tshark
// lists.
const RealCapture RealCaptures[] = {
    {"split-nyet.pcap", CaptureFormat::Pcap, 690, 20, 165, 0, 288, UsbSpeed::NotSet, {}, 0},
    {"ksolti-core-enum.pcap", CaptureFormat::Pcap, 212, 14, 46, 0, 288, UsbSpeed::NotSet, {}, 0},
    {"mouse.pcap", CaptureFormat::Pcap, 2182, 780, 0, 0, 288, UsbSpeed::NotSet, {}, 0},
    {"split-enum.pcap", CaptureFormat::Pcap, 1924, 47, 1606, 0, 288, UsbSpeed::NotSet, {}, 0},
    {"hackrf-connect.pcap", CaptureFormat::Pcap, 909, 4, 805, 0, 288, UsbSpeed::NotSet, {}, 0},
    {"bad-crcs.pcap", CaptureFormat::Pcap, 6, 1, 1, 0, 288, UsbSpeed::NotSet, {}, 0},
    {"double-setup.pcap", CaptureFormat::Pcap, 3, 0, 0, 1, 288, UsbSpeed::NotSet, {}, 0},
    {"ls-keepalive-divided-transaction.pcapng",
     CaptureFormat::Pcapng,
     153,
     0,
     0,
     0,
     288,
     UsbSpeed::Low, // the "speed changed to low" block comes before the first packet
     {{BusEventCode::CaptureStoppedRequested, 1},
      {BusEventCode::CaptureStartedFull, 1},
      {BusEventCode::SpeedChangedLow, 1},
      {BusEventCode::LineStateSe0, 1},
      {BusEventCode::LowSpeedJ, 2},
      {BusEventCode::LowSpeedAttach, 1},
      {BusEventCode::BusReset, 2},
      {BusEventCode::LowSpeedKeepAlive, 1781}},
     0},
    {"usb-fs-vcp.pcapng",
     CaptureFormat::Pcapng,
     533,
     193,
     12,
     0,
     294,
     UsbSpeed::Full,
     {{BusEventCode::CaptureStartedAuto, 1},
      {BusEventCode::VbusValid, 1},
      {BusEventCode::BusReset, 2},
      {BusEventCode::SpeedChangedFull, 2},
      {BusEventCode::LineStateSe0, 4},
      {BusEventCode::FullSpeedJ, 4},
      {BusEventCode::Se1, 1}},
     24},
};

class RealCaptureTest : public testing::TestWithParam<RealCapture> {};

TEST_P(RealCaptureTest, ReadsToTheEndWithTheCountsOfWiresharksTools) {
    const RealCapture& c = GetParam();
    const std::filesystem::path path = std::filesystem::path(LATTICE_CAPTURES_DIR) / c.file;
    // Skipped file by file, so a partly filled capture folder still tests what it has.
    if (!std::filesystem::exists(path)) {
        GTEST_SKIP() << "shared captures not found at " << LATTICE_CAPTURES_DIR;
    }
    auto reader = CaptureFileReader::Open(path.string());
    EXPECT_EQ(reader->Format(), c.format);
    const Summary s = ReadAll(*reader);
    EXPECT_EQ(s.packets, c.packets);
    EXPECT_EQ(s.naks, c.naks);
    EXPECT_EQ(s.sofs, c.sofs);
    EXPECT_EQ(s.empty, c.empty);
    // Comparing whole sets demands that exactly one link type occurs and that at least one packet
    // was read; the speeds below work the same way.
    EXPECT_EQ(s.packetLinkTypes, std::set<std::uint32_t>{c.linkType});
    EXPECT_EQ(s.packetSpeeds, std::set<UsbSpeed>{c.speed});
    EXPECT_EQ(s.events, c.events);
    EXPECT_EQ(s.uncodedTexts, c.uncodedTexts);
}

INSTANTIATE_TEST_SUITE_P(Shared, RealCaptureTest, testing::ValuesIn(RealCaptures),
                         [](const auto& info) { return test::TestName(info.param.file); });

// The output of a command, or nullopt when it could not be run.
std::optional<std::string> Output(const std::string& command) {
    // The command runs through the shell, so callers must quote paths themselves. Both callers
    // also send the error output to /dev/null, which keeps warnings out of the text that is
    // parsed.
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return std::nullopt;
    }
    std::string text;
    char chunk[4096];
    // fread gives 0 at the end of the output or on an error, and either one ends the loop. Chunks
    // are appended by length, so the text may hold any byte.
    while (const std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe)) {
        text.append(chunk, n);
    }
    // Output counts only if the command ended with status 0; after any other status the text read
    // so far is thrown away.
    return ::pclose(pipe) == 0 ? std::optional<std::string>(text) : std::nullopt;
}

// Beside the constants above, the same files against Wireshark's tools at test time: every
// PID's count from `tshark -T fields -e usbll.pid`, and the record count of `capinfos -c -M`
// (packets, zero-length records and text records).
TEST_P(RealCaptureTest, EveryPidCountAgreesWithTshark) {
    const RealCapture& c = GetParam();
    const std::filesystem::path path = std::filesystem::path(LATTICE_CAPTURES_DIR) / c.file;
    if (!std::filesystem::exists(path)) {
        GTEST_SKIP() << "shared captures not found at " << LATTICE_CAPTURES_DIR;
    }
    if (std::string(LATTICE_TSHARK).empty() || std::string(LATTICE_CAPINFOS).empty()) {
        GTEST_SKIP() << "tshark or capinfos not installed";
    }
    const auto fields = Output(std::string(LATTICE_TSHARK) + " -r '" + path.string() +
                               "' -T fields -e usbll.pid 2>/dev/null");
    const auto info =
        Output(std::string(LATTICE_CAPINFOS) + " -c -M '" + path.string() + "' 2>/dev/null");
    ASSERT_TRUE(fields && info);
    std::map<int, int> expected;
    std::istringstream lines(*fields);
    for (std::string line; std::getline(lines, line);) {
        // tshark prints an empty line for a frame without a PID, such as a text record or a
        // zero-length one; stoi would throw on it.
        if (!line.empty()) {
            // Base 16 accepts the 0x prefix, so "0xa5" is counted under 165, the same key as the
            // packet's first byte below.
            ++expected[std::stoi(line, nullptr, 16)];
        }
    }
    std::map<int, int> found;
    std::uint64_t texts = 0;
    auto reader = CaptureFileReader::Open(path.string());
    CaptureRecord r;
    while (reader->Next(r)) {
        if (r.kind == CaptureRecord::Kind::Packet) {
            ++found[r.bytes[0]];
        } else {
            // Only events that carry text are counted, because the sum at the end is made of
            // packets, empty records and text records.
            texts += !r.text.empty();
        }
    }
    EXPECT_EQ(found, expected);
    const std::size_t at = info->find("Number of packets:");
    ASSERT_NE(at, std::string::npos) << *info;
    // 18 is the length of "Number of packets:", and stoull skips the spaces that follow.
    const std::uint64_t records = std::stoull(info->substr(at + 18));
    std::uint64_t packets = 0;
    for (const auto& [pid, count] : found) {
        packets += static_cast<std::uint64_t>(count);
    }
    // The reader leaves out zero-length records but capinfos counts them, so they are added back:
    // double-setup.pcap has 3 packets and 1 empty record, 4 in all.
    EXPECT_EQ(packets + reader->EmptyRecordsSkipped() + texts, records);
}

// A classic pcap in each byte order and timestamp unit gives the same records.
TEST(PcapReader, BothByteOrdersAndBothTimestampUnits) {
    for (const bool big : {false, true}) {
        for (const bool ns : {false, true}) {
            SCOPED_TRACE(testing::Message() << "big-endian " << big << ", ns " << ns);
            Bytes b = test::PcapHeader(295, ns, big);
            // The same instant in either unit: 125 microseconds or 125000 nanoseconds after second
            // 100, so both must read as 100'000'125'000 ns.
            test::PcapRecord(b, 100, ns ? 125000 : 125, {0xA5, 0x01, 0x28});
            test::PcapRecord(b, 101, 0, {0x69, 0x82, 0x18});
            auto reader = FromBytes(b);
            EXPECT_EQ(reader->Format(), CaptureFormat::Pcap);
            CaptureRecord r;
            ASSERT_TRUE(reader->Next(r));
            EXPECT_EQ(r.kind, CaptureRecord::Kind::Packet);
            EXPECT_EQ(r.timestampNs, 100'000'125'000u);
            EXPECT_EQ(r.linkType, 295u);
            // A classic pcap has no speed-change events, so the speed can only come from the link
            // type; 295 means high speed.
            EXPECT_EQ(r.speed, UsbSpeed::High);
            EXPECT_EQ(std::vector<std::uint8_t>(r.bytes.begin(), r.bytes.end()),
                      (std::vector<std::uint8_t>{0xA5, 0x01, 0x28}));
            // The offset is where the record's header starts, right after the 24-byte file header.
            // The next record lies 16 header bytes and 3 packet bytes further on, at 43.
            EXPECT_EQ(r.fileOffset, 24u);
            ASSERT_TRUE(reader->Next(r));
            EXPECT_EQ(r.timestampNs, 101'000'000'000u);
            EXPECT_EQ(r.fileOffset, 24u + 19u);
            EXPECT_FALSE(reader->Next(r));
            // Asking again after the end must stay false and not throw or start over.
            EXPECT_FALSE(reader->Next(r));
        }
    }
}

TEST(PcapReader, SecondsSinceTheFirstRecordKeepTheFilesOrder) {
    Bytes b = test::PcapHeader(294);
    test::PcapRecord(b, 10, 500, {0xA5, 0x01, 0x28});
    test::PcapRecord(b, 10, 1500, {0xA5, 0x02, 0x28});
    test::PcapRecord(b, 10, 1000, {0xA5, 0x03, 0x28}); // goes backwards: kept, in order
    auto reader = FromBytes(b);
    RecordClock clock;
    std::vector<double> seconds;
    CaptureRecord r;
    while (reader->Next(r)) {
        seconds.push_back(clock.Seconds(r));
    }
    ASSERT_EQ(seconds.size(), 3u);
    EXPECT_DOUBLE_EQ(seconds[0], 0.0);
    EXPECT_DOUBLE_EQ(seconds[1], 1000e-9);
    // Times count from the first record, and a later one may be smaller than the one before: 1000
    // - 500 gives 500 ns after 1000 ns. Nothing is sorted or clamped.
    EXPECT_DOUBLE_EQ(seconds[2], 500e-9);
}

// Files that are damaged or hostile, each with the error it must give and the number of
// packets delivered before it.
struct Damaged {
    const char* name;
    Bytes bytes;
    std::string reason; // a part of the error's reason
    // Where the faulty header or record starts, not the byte at which the data ran out.
    std::uint64_t offset;
    int packetsBefore;
};

std::vector<Damaged> DamagedPcaps() {
    std::vector<Damaged> cases;
    cases.push_back({"empty", Bytes(), "empty file", 0, 0});
    {
        Bytes b = test::PcapHeader(288);
        Bytes cut;
        // 10 of the header's 24 bytes: enough to recognise the format by its magic number, too few
        // to read the rest.
        cut.Raw(std::vector<std::uint8_t>(b.Data().begin(), b.Data().begin() + 10));
        cases.push_back({"truncated header", cut, "truncated pcap file header", 0, 0});
    }
    {
        Bytes b;
        b.Text("not a capture file at all");
        cases.push_back({"not a capture", b, "not a pcap or pcapng file", 0, 0});
    }
    {
        Bytes b = test::PcapHeader(220);
        cases.push_back({"URB capture", b, "host-side URB capture (link type 220", 0, 0});
    }
    {
        Bytes b = test::PcapHeader(1);
        cases.push_back({"Ethernet", b, "Lattice needs bus-level USB packets", 0, 0});
    }
    {
        Bytes b = test::PcapHeader(288);
        test::PcapRecord(b, 1, 0, {0xA5, 0x01, 0x28});
        // The header promises 10 bytes and 2 follow. The error points at the start of this record,
        // 24 + 16 + 3 = 43, and the intact record before it must still be delivered.
        b.U32(1).U32(0).U32(10).U32(10).Raw({0x69, 0x82});
        cases.push_back({"truncated record", b, "truncated record (2 of 10 bytes)", 43, 1});
    }
    {
        Bytes b = test::PcapHeader(288);
        test::PcapRecord(b, 1, 0, {0xA5, 0x01, 0x28});
        // 8 of the 16 bytes of a record header.
        b.U32(1).U32(0);
        cases.push_back({"truncated record header", b, "truncated record header", 43, 1});
    }
    {
        Bytes b = test::PcapHeader(288, true, false, 8);
        // All nine bytes are present, so only the snap length of 8 can be the reason to refuse the
        // record.
        b.U32(1).U32(0).U32(9).U32(9).Raw({1, 2, 3, 4, 5, 6, 7, 8, 9});
        cases.push_back({"longer than snap length", b, "longer than the snap length 8", 24, 0});
    }
    {
        // A 2 GB length with a snap length of 0 (no limit): refused, nothing allocated.
        Bytes b = test::PcapHeader(288, true, false, 0);
        // No packet bytes follow, yet the expected error is about the length and not about
        // truncation, so the length has to be checked before any data is read.
        b.U32(1).U32(0).U32(0x80000000u).U32(0x80000000u);
        cases.push_back({"2 GB record", b, "bytes is longer than 262144", 24, 0});
    }
    return cases;
}

TEST(PcapReader, DamagedFilesGiveTheirErrorAfterTheRecordsBeforeIt) {
    for (const Damaged& c : DamagedPcaps()) {
        SCOPED_TRACE(c.name);
        int packets = 0;
        try {
            // Opening is inside the try because a bad file header is expected to throw here, while
            // a bad record throws from Next. The packet count lives outside, so that it can still
            // be checked after the catch.
            auto reader = FromBytes(c.bytes);
            CaptureRecord r;
            while (reader->Next(r)) {
                ++packets;
            }
            // Reached only when the file was read to its end without an error.
            ADD_FAILURE() << "no error";
        } catch (const CaptureFileError& e) {
            EXPECT_NE(e.reason.find(c.reason), std::string::npos) << e.what();
            EXPECT_EQ(e.offset, c.offset) << e.what();
            EXPECT_EQ(e.path, "test.pcap");
            // Fixes the whole message, so path, reason and offset must each appear once and in
            // this form.
            EXPECT_EQ(std::string(e.what()),
                      "test.pcap: " + e.reason + " at byte " + std::to_string(c.offset));
        }
        EXPECT_EQ(packets, c.packetsBefore);
    }
}

TEST(PcapReader, ZeroLengthRecordsAreSkippedAndCounted) {
    Bytes b = test::PcapHeader(288);
    test::PcapRecord(b, 1, 0, {0x2D, 0x00, 0x10});
    test::PcapRecord(b, 1, 10, {});
    test::PcapRecord(b, 1, 20, {0x2D, 0x00, 0x10});
    auto reader = FromBytes(b);
    const Summary s = ReadAll(*reader);
    EXPECT_EQ(s.packets, 2u);
    EXPECT_EQ(s.empty, 1u);
}

class FileKindTest : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folder, which TearDown deletes with all it holds.
        dir_ = std::filesystem::temp_directory_path() /
               ("lattice-reader-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
};

// A FIFO without a writer would block an ordinary open; it is refused at once, as is a folder.
TEST_F(FileKindTest, AFifoADirectoryAndAMissingFileAreRefused) {
    const auto fifo = dir_ / "fifo.pcap";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::filesystem::path path;
        const char* reason;
    };
    // For the FIFO the refusal has to come without waiting: nothing ever opens it for writing, so
    // a blocking open would hang the test instead of failing it.
    for (const Case& c :
         {Case{fifo, "is not a regular file"}, Case{dir_, "is a directory, not a capture file"},
          Case{dir_ / "missing.pcap", "cannot open: No such file"}}) {
        SCOPED_TRACE(c.path.string());
        try {
            CaptureFileReader::Open(c.path.string());
            ADD_FAILURE() << "opened";
        } catch (const CaptureFileError& e) {
            EXPECT_NE(e.reason.find(c.reason), std::string::npos) << e.what();
            EXPECT_EQ(e.path, c.path.string());
        }
    }
}

} // namespace
} // namespace capture
