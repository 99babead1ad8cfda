/*
 * Runs SurveyCapture over real capture files and over small files built in memory, and checks the
 * bus speed it settles on, the reason it gives and whether it calls the timestamps approximate.
 * The in-memory files are assembled block by block with the test:: writers and opened through a
 * MemoryByteSource, so each can be shaped to make one rule decide. Two further tests cap the
 * survey by packets and by records, then compare the bytes read with the file size. The last test
 * covers the words that name a speed override.
 */
#include "capture/CaptureSurvey.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "CaptureBytes.h"
#include "usbdk/PacketBuilders.h"

namespace capture {
namespace {

using test::Bytes;
using usbdk::UsbSpeed;

// The shared captures: the speed their README gives (or, where it says "not recorded", what
// the rules find with nothing to go on) and the timestamp quality it describes.
struct RealCase {
    const char* file;
    UsbSpeed speed;
    // Matched with starts_with, so the wording after this prefix may change without touching the
    // table.
    const char* reasonStart;
    bool approximate;
};

const RealCase RealCases[] = {
    {"split-nyet.pcap", UsbSpeed::High, "a valid packet with PID 0x78", false},
    {"ksolti-core-enum.pcap", UsbSpeed::Full, "SOFs come every 1.00 ms", false},
    {"mouse.pcap", UsbSpeed::Full, "nothing in the file tells the speed", true},
    {"split-enum.pcap", UsbSpeed::High, "a valid packet with PID 0x78", true},
    {"hackrf-connect.pcap", UsbSpeed::High, "SOFs repeat their frame number", true},
    {"bad-crcs.pcap", UsbSpeed::Full, "nothing in the file tells the speed", false},
    {"double-setup.pcap", UsbSpeed::Full, "nothing in the file tells the speed", false},
    {"ls-keepalive-divided-transaction.pcapng", UsbSpeed::Low,
     "the file's event 10 before its first packet", false},
    {"usb-fs-vcp.pcapng", UsbSpeed::Full, "the file's link type 294 says full speed", false},
};

class RealSurveyTest : public testing::TestWithParam<RealCase> {};

TEST_P(RealSurveyTest, SpeedAndTimestampQuality) {
    const RealCase& c = GetParam();
    const auto path = std::filesystem::path(LATTICE_CAPTURES_DIR) / c.file;
    // A checkout without the shared captures skips these cases instead of failing them.
    if (!std::filesystem::exists(path)) {
        GTEST_SKIP() << "shared captures not found at " << LATTICE_CAPTURES_DIR;
    }
    const CaptureSurvey survey = SurveyCapture(path.string());
    EXPECT_EQ(survey.speed.speed, c.speed) << survey.speed.reason;
    EXPECT_TRUE(survey.speed.reason.starts_with(c.reasonStart)) << survey.speed.reason;
    EXPECT_EQ(survey.timestamps.approximate, c.approximate) << survey.timestamps.reason;
    // The reason is tied to the verdict in both directions: an approximate verdict must explain
    // itself, and an exact one must leave the reason empty.
    EXPECT_EQ(survey.timestamps.reason.empty(), !c.approximate);
    // An override wins over whatever the file says.
    EXPECT_EQ(SurveyCapture(path.string(), UsbSpeed::Low).speed.speed, UsbSpeed::Low);
}

// gtest accepts only letters, digits and underscores in a case name, while these file names hold
// dashes and dots, so they go through TestName first.
INSTANTIATE_TEST_SUITE_P(Shared, RealSurveyTest, testing::ValuesIn(RealCases),
                         [](const auto& info) { return test::TestName(info.param.file); });

std::vector<std::uint8_t> Sof(std::uint16_t frame) {
    const auto b = usbdk::MakeSofPacket(frame);
    return {b.Data(), b.Data() + b.Length()};
}

// The two fixed arguments after the PID are the same for every token here, so tests differ only in
// the PID they ask for.
std::vector<std::uint8_t> Token(std::uint8_t pid) {
    const auto b = usbdk::MakeTokenPacket(pid, 1, 1);
    return {b.Data(), b.Data() + b.Length()};
}

// Surveys with the default bounds. The tests that set bounds or need the reader's byte counts
// afterwards open their own reader instead.
CaptureSurvey SurveyBytes(const Bytes& b) {
    auto reader = CaptureFileReader::Open(std::make_unique<MemoryByteSource>(b.Data(), "t"));
    return SurveyCapture(*reader);
}

// Made-up files, each showing one rule of the speed decision.
struct SpeedCase {
    const char* name;
    // A function rather than finished bytes, so a file is built only when its case runs.
    std::function<Bytes()> file;
    UsbSpeed speed;
    const char* reasonStart;
};

// A 288 pcapng whose first interface carries the packets; `events` come before them.
Bytes NgWithEvents(std::initializer_list<std::uint8_t> events) {
    Bytes b;
    test::SectionHeader(b);
    test::Interface(b, 288);
    std::uint64_t t = 1000;
    for (const std::uint8_t code : events) {
        test::EventBlock(b, code, 0, t++);
    }
    for (std::uint16_t f = 0; f < 20; ++f) {
        test::EnhancedPacket(b, 0, t + f * 1'000'000ull, Sof(f));
    }
    return b;
}

// Several cases expect Full both from evidence and as the fallback, so the reason is what shows
// which rule was applied.
const SpeedCase SpeedCases[] = {
    {"link type",
     [] {
         Bytes b = test::PcapHeader(293);
         test::PcapRecord(b, 1, 0, Sof(1));
         return b;
     },
     UsbSpeed::Low, "the file's link type 293 says low speed"},
    {"event in force at the first packet",
     [] {
         // Two events come before the packets, and the later one, 8, is the one in force. It also
         // has to win over the 1 ms SOF spacing that follows.
         return NgWithEvents({5, 8});
     },
     UsbSpeed::High, "the file's event 8 before its first packet"},
    {"speed event beats SOF spacing", [] { return NgWithEvents({10}); }, UsbSpeed::Low,
     "the file's event 10"},
    {"automatic speed leaves it to the packets", [] { return NgWithEvents({7}); }, UsbSpeed::Full,
     "SOFs come every 1.00 ms"},
    {"PING",
     [] {
         // A single PING is enough to decide, with no speed-specific link type, event or SOF in
         // the file.
         Bytes b = test::PcapHeader(288);
         test::PcapRecord(b, 1, 0, Token(0xB4));
         return b;
     },
     UsbSpeed::High, "a valid packet with PID 0xB4"},
    {"PING with a damaged CRC is no evidence",
     [] {
         Bytes b = test::PcapHeader(288);
         auto ping = Token(0xB4);
         // Flips the top bit of the token's third byte, which belongs to the CRC5. The PID byte
         // stays 0xB4, so only the CRC check can keep this packet from counting as a PING.
         ping[2] ^= 0x80;
         test::PcapRecord(b, 1, 0, ping);
         return b;
     },
     UsbSpeed::Full, "nothing in the file tells the speed"},
    {"repeated SOF frame numbers",
     [] {
         Bytes b = test::PcapHeader(288, false); // microseconds: the spacing does not count
         // Sixteen SOFs 125 us apart with frame number i / 8: the first eight carry frame 0 and
         // the next eight frame 1, as high-speed microframes do.
         for (int i = 0; i < 16; ++i) {
             test::PcapRecord(b, 1, static_cast<std::uint32_t>(i * 125),
                              Sof(static_cast<std::uint16_t>(i / 8)));
         }
         return b;
     },
     UsbSpeed::High, "SOFs repeat their frame number"},
    {"SOFs 125 us apart",
     [] {
         Bytes b = test::PcapHeader(288);
         // The frame numbers 0 to 9 are all different, so the repeated-frame rule cannot apply and
         // the spacing has to decide.
         for (int i = 0; i < 10; ++i) {
             test::PcapRecord(b, 1, static_cast<std::uint32_t>(i * 125'000),
                              Sof(static_cast<std::uint16_t>(i)));
         }
         return b;
     },
     UsbSpeed::High, "SOFs come every 125 us"},
    {"SOF spacing ignored with coarse timestamps",
     [] {
         Bytes b = test::PcapHeader(288, false);
         // The SOFs are 1000 us apart, the 1 ms of full speed. The expected speed is Full either
         // way, and it is the reason that proves the spacing was not used.
         for (int i = 0; i < 10; ++i) {
             test::PcapRecord(b, 1, static_cast<std::uint32_t>(i * 1000),
                              Sof(static_cast<std::uint16_t>(i)));
         }
         return b;
     },
     UsbSpeed::Full, "nothing in the file tells the speed"},
    {"keep-alive events",
     [] {
         Bytes b;
         test::SectionHeader(b);
         test::Interface(b, 288);
         // Event 30 names no speed as event 10 does, so it is reported by a rule of its own. The
         // IN token after it says nothing about the speed.
         test::EventBlock(b, 30, 0, 1000);
         test::EnhancedPacket(b, 0, 2000, Token(0x69));
         return b;
     },
     UsbSpeed::Low, "the file has low-speed keep-alive events"},
};

TEST(SurveyCapture, SpeedRulesInTheirOrder) {
    for (const SpeedCase& c : SpeedCases) {
        SCOPED_TRACE(c.name);
        const CaptureSurvey survey = SurveyBytes(c.file());
        EXPECT_EQ(survey.speed.speed, c.speed) << survey.speed.reason;
        EXPECT_TRUE(survey.speed.reason.starts_with(c.reasonStart)) << survey.speed.reason;
    }
}

// Timestamp verdicts: packets `gapNs` apart, `count` of them, in a file of that resolution.
struct QualityCase {
    const char* name;
    bool microseconds;
    // Given in nanoseconds even for a microsecond file; the loop below converts it.
    std::uint32_t gapNs;
    int count;
    bool approximate;
    const char* reasonPart;
};

TEST(SurveyCapture, TimestampVerdicts) {
    const QualityCase cases[] = {
        // A high-speed IN token takes 117 ns on the wire: 200 ns apart is possible.
        {"ns, spaced as on the wire", false, 200, 100, false, ""},
        {"us resolution", true, 2000, 100, true, "timestamps come in steps of 1 us"},
        {"many packets at one instant", false, 0, 100, true, "100% of the packets start"},
        {"a few duplicates are no verdict", false, 0, 10, false, ""},
    };
    for (const QualityCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The second argument of PcapHeader is true for nanosecond files, hence the negation.
        Bytes b = test::PcapHeader(295, !c.microseconds);
        for (int i = 0; i < c.count; ++i) {
            // For the microsecond case, packet 3 is at 3 * 2000 = 6000 ns and is stored as 6. With
            // a gap of 0 all packets share time 0: 100 of them make the timestamps approximate, 10
            // do not.
            const std::uint32_t ns = static_cast<std::uint32_t>(i) * c.gapNs;
            test::PcapRecord(b, 1, c.microseconds ? ns / 1000 : ns, Token(0x69));
        }
        const CaptureSurvey survey = SurveyBytes(b);
        EXPECT_EQ(survey.timestamps.approximate, c.approximate) << survey.timestamps.reason;
        EXPECT_NE(survey.timestamps.reason.find(c.reasonPart), std::string::npos)
            << survey.timestamps.reason;
    }
}

TEST(SurveyCapture, ReadsOnlyItsBoundedPrefix) {
    Bytes b = test::PcapHeader(295);
    for (int i = 0; i < 50; ++i) {
        test::PcapRecord(b, 1, static_cast<std::uint32_t>(i) * 1000, Token(0x69));
    }
    auto reader = CaptureFileReader::Open(std::make_unique<MemoryByteSource>(b.Data(), "t"));
    SurveyBounds bounds;
    // The file holds 50 packets, so the survey must stop at exactly 20 and leave the rest of the
    // file unread.
    bounds.packets = 20;
    EXPECT_EQ(SurveyCapture(*reader, std::nullopt, bounds).packetsLookedAt, 20u);
    EXPECT_LT(reader->BytesRead(), reader->FileSize());
}

// Records that the reader passes over (another interface's, empty ones, unknown blocks) count
// toward the bound on records too: a file that holds a long run of them before its first
// packet is not read to its end.
TEST(SurveyCapture, SkippedRecordsCountTowardTheBound) {
    const std::vector<std::uint8_t> ethernet(14, 0);
    const struct {
        const char* name;
        // Appends one record or block that yields no packet; it is called 5000 times per file.
        std::function<void(Bytes&)> filler;
    } cases[] = {
        {"another interface's records", [&](Bytes& b) { test::EnhancedPacket(b, 1, 5, ethernet); }},
        {"empty records", [](Bytes& b) { test::EnhancedPacket(b, 0, 5, {}); }},
        {"unknown blocks",
         [](Bytes& b) {
             test::Block(b, 0x12345, {1, 2, 3, 4});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b;
        test::SectionHeader(b);
        test::Interface(b, 288);
        test::Interface(b, 1); // Ethernet
        for (int i = 0; i < 5000; ++i) {
            c.filler(b);
        }
        test::EnhancedPacket(b, 0, 10, Token(0xB4)); // a PING: high speed, if it were seen
        auto reader = CaptureFileReader::Open(std::make_unique<MemoryByteSource>(b.Data(), "t"));
        SurveyBounds bounds;
        // 1000 of 5000 equal fillers is about a fifth of the file, which leaves some margin below
        // the quarter checked at the end. Without the bound on records the survey would reach the
        // PING and answer High.
        bounds.records = 1000;
        const CaptureSurvey survey = SurveyCapture(*reader, std::nullopt, bounds);
        EXPECT_EQ(survey.packetsLookedAt, 0u);
        EXPECT_EQ(survey.speed.speed, UsbSpeed::Full) << survey.speed.reason;
        EXPECT_LT(reader->BytesRead(), reader->FileSize() / 4);
    }
}

// The words match in lower case only. Anything else gives nullopt and not a default speed, so a
// caller can tell a mistyped word from "full".
TEST(SpeedNames, ParseTheOverrideWords) {
    EXPECT_EQ(ParseSpeedName("low"), UsbSpeed::Low);
    EXPECT_EQ(ParseSpeedName("full"), UsbSpeed::Full);
    EXPECT_EQ(ParseSpeedName("high"), UsbSpeed::High);
    EXPECT_EQ(ParseSpeedName("High"), std::nullopt);
    EXPECT_EQ(ParseSpeedName(""), std::nullopt);
}

} // namespace
} // namespace capture
