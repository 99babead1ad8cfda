/*
 * Feeds hand-built word streams to the stream decoder and checks the packets, bus events, tick
 * times and status that come out. The decoder passes packets to the assembler, and both deliver to
 * one sink. A record is complete only when the next header arrives, since that header says how
 * much of its last word counts, so a stream needs one more header at its end. EndRecording() then
 * releases the transaction that is still held.
 */
#include "hw/meridian/MeridianB6StreamDecoder.h"

#include <gtest/gtest.h>

#include "hw/common/HostControllerProbe.h"
#include "hw/common/TransactionAssembler.h"
#include "tests/hw/common/DecoderTestSupport.h"
#include "usbdk/UsbPacketCodec.h"

namespace {

using namespace decoder_test;
using usbdk::AnalyzerStatus;
using usbdk::UsbElementKind;
using usbdk::UsbSpeed;
using Words = std::vector<std::uint32_t>;

// Tick fields count at 60 MHz, so the 16 bits in a header span 65536 ticks, about 1.09 ms, before
// a time wrap record is needed.
constexpr double Tick = 1.0 / 60000000;
// A single marker word announces a header; two in a row stand for one data word of this value.
constexpr std::uint32_t M = MeridianB6StreamDecoder::MarkerWord;

// Header word: type, valid bytes of the previous record's last word, flags, low tick bits.
constexpr std::uint32_t H(std::uint32_t type, std::uint32_t flags = 0, std::uint32_t tick = 0,
                          std::uint32_t previousValid = 0) {
    // Nothing is masked, so an argument too large for its field spills into the next one: type has
    // 6 bits, previousValid 2, flags 8. H(8, 0, 0x1234, 1) gives 8 + 0x40 + 0x12340000 =
    // 0x12340048.
    return type | (previousValid << 6) | (flags << 8) | (tick << 16);
}

Bytes ToBytes(const Words& words) {
    Bytes bytes;
    for (std::uint32_t w : words) {
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
        }
    }
    return bytes;
}

class MeridianB6StreamDecoderTest : public testing::Test {
protected:
    MeridianB6StreamDecoderTest() { assembler.BeginRecording(&sink); }

    bool Feed(const Words& words) {
        const Bytes bytes = ToBytes(words);
        return decoder.DecodeTransfer(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    }
    // Feeds the words, then an ignored record whose header says validInLast, and delivers what
    // is pending.
    void FeedAll(const Words& words, std::uint32_t validInLast = 0) {
        // A failed ASSERT leaves only this helper, and the calling test goes on.
        ASSERT_TRUE(Feed(words));
        ASSERT_TRUE(Feed({M, H(3, 0, 0, validInLast)}));
        assembler.EndRecording();
    }

    // The decoder is built from the other two, so it has to stay the last member.
    KeepingSink sink;
    TransactionAssembler assembler;
    MeridianB6StreamDecoder decoder{assembler, &sink};
};

TEST_F(MeridianB6StreamDecoderTest, DoubledMarkerIsOneDataWord) {
    FeedAll({M, H(8), 0x0201C3EC, M, M, 0x04030201});
    const auto packets = AllPackets(sink);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(BytesOf(*packets[0]),
              (Bytes{0xEC, 0xC3, 0x01, 0x02, 0xCE, 0x10, 0x58, 0xEC, 0x01, 0x02, 0x03, 0x04}));
}

struct LengthCase {
    std::uint32_t validInLast;
    std::size_t length;
};

class MeridianB6DataLengths : public MeridianB6StreamDecoderTest,
                              public testing::WithParamInterface<LengthCase> {};

TEST_P(MeridianB6DataLengths, ComeFromTheNextHeader) {
    // A DATA0 record of three words; the next header tells how much of the last word counts.
    FeedAll({M, H(8), 0x110000C3, 0x44332211}, GetParam().validInLast);
    const auto packets = AllPackets(sink);
    ASSERT_EQ(packets.size(), 1u);
    const Bytes all = {0xC3, 0x00, 0x00, 0x11, 0x11, 0x22, 0x33, 0x44};
    // The expected packet is the first full word plus the counted bytes of the second: 3 gives 4 +
    // 3 = 7, while 0 means the whole word and gives 8.
    EXPECT_EQ(BytesOf(*packets[0]), Bytes(all.begin(), all.begin() + GetParam().length));
}

INSTANTIATE_TEST_SUITE_P(Cases, MeridianB6DataLengths,
                         testing::Values(LengthCase{2, 6}, LengthCase{1, 5}, LengthCase{3, 7},
                                         LengthCase{0, 8}),
                         [](const auto& info) {
                             return "Valid" + std::to_string(info.param.validInLast);
                         });

// Each type 0 record adds 65536 ticks whatever its own tick field holds, here 0 and 0xFFFF. The
// second packet is therefore at tick 131072 + 4660 = 135732, which is 135716 ticks after the first
// at 16.
TEST_F(MeridianB6StreamDecoderTest, TimeWrapsAdvanceLaterTicks) {
    FeedAll({M, H(8, 0, 0x0010), 0x000000D2, M, H(0), M, H(0, 0, 0xFFFF), M, H(8, 0, 0x1234, 1),
             0x000000D2});
    const auto packets = AllPackets(sink);
    ASSERT_EQ(packets.size(), 2u);
    // Times count from the first packet, so its own tick of 16 reads as 0.
    EXPECT_EQ(packets[0]->time, 0.0);
    EXPECT_DOUBLE_EQ(packets[1]->time, (2 * 65536 + 0x1234 - 0x10) * Tick);
    EXPECT_EQ(decoder.GetTickCounter().Value(), 2u * 65536);
}

// Flag bit 0 means high speed and wins over bit 1, which means low speed; with neither, the packet
// is full speed. 0x03 is therefore High.
TEST_F(MeridianB6StreamDecoderTest, PacketSpeedsFromFlags) {
    FeedAll({M, H(8, 0x01), 0x000000D2, M, H(8, 0x02, 0, 1), 0x000000D2, M, H(8, 0x03, 0, 1),
             0x000000D2, M, H(8, 0x00, 0, 1), 0x000000D2},
            1);
    const auto packets = AllPackets(sink);
    ASSERT_EQ(packets.size(), 4u);
    EXPECT_EQ(packets[0]->speed, UsbSpeed::High);
    EXPECT_EQ(packets[1]->speed, UsbSpeed::Low);
    EXPECT_EQ(packets[2]->speed, UsbSpeed::High);
    EXPECT_EQ(packets[3]->speed, UsbSpeed::Full);
}

// Ticks here count from the first packet at 0. Events without a duration reach the sink ahead of
// the open transaction, which waits for a flush, while a reset or suspend waits for its end
// record.
TEST_F(MeridianB6StreamDecoderTest, EventsAndTheirFlushes) {
    // OUT, DATA0 (isochronous, no handshake); events that do not flush; a reset (begin, end,
    // an end without begin); a suspend that ends after a time wrap; a flush-only record.
    FeedAll({M,
             H(8, 0, 0),
             0x001001E1,
             M,
             H(8, 0, 16, 3),
             0x000000C3,
             M,
             H(13, 0, 100, 3),
             M,
             H(14, 1, 110),
             M,
             H(15, 0x06, 120),
             M,
             H(7, 0, 130),
             M,
             H(11, 0, 1000),
             M,
             H(11, 1, 5000),
             M,
             H(11, 1, 6000),
             M,
             H(12, 0, 60000),
             M,
             H(0),
             M,
             H(12, 1, 1000),
             M,
             H(10, 0, 2000)});
    ASSERT_EQ(sink.elements.size(), 7u);
    EXPECT_EQ(sink.KindAt(0), UsbElementKind::KeepAlive);
    EXPECT_DOUBLE_EQ(sink.elements[0]->GetTime(), 100 * Tick);
    EXPECT_EQ(sink.At<usbdk::UsbPowerElement>(1).state, 1);
    EXPECT_EQ(sink.At<usbdk::UsbHighSpeedHandshakeElement>(2).result, 2);
    EXPECT_EQ(sink.KindAt(3), UsbElementKind::SingleEndedOne);
    EXPECT_EQ(sink.KindAt(4), UsbElementKind::Transaction); // delivered by the reset's flush
    const auto& reset = sink.At<usbdk::UsbResetElement>(5);
    // A reset is dated 120 ticks (2 us) before its begin record: 1000 - 120 = 880. Its duration
    // runs from there to the end record, 4120 ticks.
    EXPECT_DOUBLE_EQ(reset.time, 880 * Tick);
    EXPECT_DOUBLE_EQ(reset.duration, (5000 - 880) * Tick);
    const auto& suspend = sink.At<usbdk::UsbSuspendElement>(6);
    // A suspend is dated 180000 ticks (3 ms) before its begin record, so the time can be negative:
    // -120000 ticks, or -2 ms, here. The wrap puts the end at 66536, which makes the duration
    // 186536 ticks.
    EXPECT_DOUBLE_EQ(suspend.time, (60000.0 - 180000.0) * Tick);
    EXPECT_DOUBLE_EQ(suspend.duration, (65536 + 1000 - 60000 + 180000) * Tick);
}

struct EndingCase {
    const char* what;
    std::uint32_t header;
    bool goesOn;
    AnalyzerStatus status;
};

class MeridianB6EndingRecords : public MeridianB6StreamDecoderTest,
                                public testing::WithParamInterface<EndingCase> {};

TEST_P(MeridianB6EndingRecords, LeaveTheirStatusAndStopDecoding) {
    const EndingCase& c = GetParam();
    // The ending header also closes the first ACK with one valid byte, so that packet counts even
    // when decoding stops. The second ACK shows whether anything after the ending record is still
    // decoded.
    const bool goesOn = Feed({M, H(8), 0x000000D2, M, c.header, M, H(8), 0x000000D2, M, H(3)});
    EXPECT_EQ(goesOn, c.goesOn);
    EXPECT_EQ(decoder.Status(), c.status);
    assembler.EndRecording();
    EXPECT_EQ(AllPackets(sink).size(), c.goesOn ? 2u : 1u);
}

// Flag bit 0 of a type 1 record tells that more data follows. The cases are named by index because
// test names may hold no spaces or commas.
INSTANTIATE_TEST_SUITE_P(
    Types, MeridianB6EndingRecords,
    testing::Values(EndingCase{"end of data, more follows", H(1, 1, 0, 1), true,
                               AnalyzerStatus::NoError},
                    EndingCase{"end of data", H(1, 0, 0, 1), false, AnalyzerStatus::NoError},
                    EndingCase{"overflow", H(2, 0, 0, 1), false, AnalyzerStatus::Overflow}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// Builds a high-speed packet record around the probe packet of 20 bytes, or five data words; the
// loop needs a length divisible by 4, as it reads four bytes per step.
Words ProbeWords(bool rightCrc) {
    const auto& pattern = HostControllerProbe::Pattern();
    const usbdk::PacketBytes packet =
        usbdk::MakeDataPacket(usbdk::Pid::Data1, pattern.data(), HostControllerProbe::Length);
    Bytes bytes(packet.Data(), packet.Data() + packet.Length());
    if (!rightCrc) {
        // The last byte of a data packet belongs to its CRC16, so one flipped bit spoils the
        // checksum and leaves the payload as it was.
        bytes.back() ^= 0x80;
    }
    Words words = {M, H(8, 1)};
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        // The top byte is widened first, because as an int a value of 0x80 or more would not
        // survive the shift by 24.
        words.push_back(bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16 |
                        static_cast<std::uint32_t>(bytes[i + 3]) << 24);
    }
    return words;
}

TEST_F(MeridianB6StreamDecoderTest, ProbeEndsTheRecordingAfterItWasAssembled) {
    Words words = ProbeWords(true);
    words.insert(words.end(), {M, H(3), M, H(8), 0x000000D2});
    EXPECT_FALSE(Feed(words));
    EXPECT_EQ(decoder.Status(), AnalyzerStatus::SameHostController);
    assembler.EndRecording();
    const auto packets = AllPackets(sink);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0]->bytes.Length(), HostControllerProbe::PacketLength);
}

TEST_F(MeridianB6StreamDecoderTest, ProbeWithAWrongCrcOrLengthIsOrdinaryData) {
    FeedAll(ProbeWords(false));
    Words longer = ProbeWords(true);
    // The extra word counts for one byte, so a packet that starts like the probe but is longer
    // must not end the recording; FeedAll() asserts that decoding goes on.
    longer.push_back(0);
    FeedAll(longer, 1); // 21 bytes
    EXPECT_EQ(decoder.Status(), AnalyzerStatus::NoError);
    EXPECT_EQ(AllPackets(sink).size(), 2u);
}

TEST_F(MeridianB6StreamDecoderTest, OneWordPacketRecordIsEmptyAndDiscarded) {
    FeedAll({M, H(8), M, H(8, 0, 5), 0x000000D2}, 1);
    const auto packets = AllPackets(sink);
    ASSERT_EQ(packets.size(), 1u);
    // The empty packet took the first time: the ACK comes 5 ticks after it.
    EXPECT_DOUBLE_EQ(packets[0]->time, 5 * Tick);
}

TEST_F(MeridianB6StreamDecoderTest, WordsCutByTransferEndsAreJoined) {
    // Transfers hold whole words; the record and the doubled marker may be cut at any word.
    const Bytes stream = ToBytes({M, H(8, 0, 7), 0x0201C3EC, M, M, 0x04030201, M, H(3)});
    // The stream is eight words, so cuts run from 0 to 32. Cut 16 falls between the two markers,
    // cut 28 between a marker and its header, and 0 and 32 leave one transfer empty.
    for (std::size_t cut = 0; cut <= stream.size(); cut += 4) {
        KeepingSink cutSink;
        TransactionAssembler cutAssembler;
        cutAssembler.BeginRecording(&cutSink);
        MeridianB6StreamDecoder cutDecoder(cutAssembler, &cutSink);
        ASSERT_TRUE(cutDecoder.DecodeTransfer(stream.data(), static_cast<std::uint32_t>(cut)));
        // An empty transfer between the halves must not disturb a half-read marker or record.
        ASSERT_TRUE(cutDecoder.DecodeTransfer(stream.data(), 0));
        ASSERT_TRUE(cutDecoder.DecodeTransfer(stream.data() + cut,
                                              static_cast<std::uint32_t>(stream.size() - cut)));
        cutAssembler.EndRecording();
        const auto packets = AllPackets(cutSink);
        ASSERT_EQ(packets.size(), 1u) << "cut " << cut;
        EXPECT_EQ(packets[0]->bytes.Length(), 12u) << "cut " << cut;
    }
}

TEST_F(MeridianB6StreamDecoderTest, TransferOf4097BytesDecodes1024Words) {
    // 1024 words: a packet record of 1022 words, then the header of the next record. The 4097th
    // byte is not part of the stream: it completes no word with the bytes of the next transfer.
    Words words = {M, H(8)};
    while (words.size() < 1023) {
        words.push_back(0x5A5A5AC3);
    }
    words.push_back(M);
    Bytes bytes = ToBytes(words);
    bytes.push_back(0x03); // would be the first byte of a type-3 header
    ASSERT_EQ(bytes.size(), 4097u);
    ASSERT_TRUE(decoder.DecodeTransfer(bytes.data(), 4097));
    EXPECT_TRUE(sink.elements.empty());
    // The next transfer starts with a whole header word: if the ignored byte were kept, the
    // words would be shifted by one byte and no record would close here.
    ASSERT_TRUE(Feed({H(3, 0, 0, 2), M, H(13, 0, 5)}));
    assembler.EndRecording();
    const auto packets = AllPackets(sink);
    ASSERT_EQ(packets.size(), 1u);
    // The record has 1021 data words, and the closing header counts two bytes of the last: 4084 -
    // 2 = 4082.
    EXPECT_EQ(packets[0]->bytes.Length(), 1021u * 4 - 2);
    EXPECT_EQ(sink.elements.size(), 1u); // the type-13 record waits for the next header
}

TEST_F(MeridianB6StreamDecoderTest, TrailingBytesOfEveryTransferAreIgnored) {
    // Each transfer carries whole words plus 1 to 3 stray bytes; the words alone make the stream.
    const Words words = {M, H(8, 1, 0), 0x020100C3, 0x04030201, M, H(13, 0, 9, 3), M, H(3)};
    const Bytes whole = ToBytes(words);
    for (std::uint32_t stray = 1; stray <= 3; ++stray) {
        KeepingSink straySink;
        TransactionAssembler strayAssembler;
        strayAssembler.BeginRecording(&straySink);
        MeridianB6StreamDecoder strayDecoder(strayAssembler, &straySink);
        for (std::size_t offset = 0; offset < whole.size(); offset += 8) {
            Bytes transfer(whole.begin() + static_cast<std::ptrdiff_t>(offset),
                           whole.begin() + static_cast<std::ptrdiff_t>(offset + 8));
            // If kept, these bytes would shift the words of the next transfer.
            transfer.insert(transfer.end(), stray, 0xEC);
            ASSERT_TRUE(strayDecoder.DecodeTransfer(transfer.data(),
                                                    static_cast<std::uint32_t>(transfer.size())));
        }
        strayAssembler.EndRecording();
        const auto packets = AllPackets(straySink);
        ASSERT_EQ(packets.size(), 1u) << "stray " << stray;
        // Two data words with three bytes valid in the last: 4 + 3 = 7.
        EXPECT_EQ(packets[0]->bytes.Length(), 7u) << "stray " << stray;
        EXPECT_EQ(packets[0]->speed, UsbSpeed::High) << "stray " << stray;
        // The keep-alive is emitted at once; the transaction when the recording ends.
        ASSERT_EQ(straySink.elements.size(), 2u) << "stray " << stray;
        EXPECT_EQ(straySink.KindAt(0), UsbElementKind::KeepAlive) << "stray " << stray;
    }
}

} // namespace
