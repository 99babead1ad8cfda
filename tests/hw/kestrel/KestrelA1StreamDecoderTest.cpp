/*
 * Feeds hand-written byte streams to the Kestrel A1 stream decoder and checks the elements that
 * reach the sink. The byte 0xEC starts a record and the byte after it is the header, while a
 * doubled 0xEC inside a record is one data byte. Packet records pass through the assembler, which
 * groups them into transactions; event records can become elements of their own. Packet and event
 * deltas advance one shared tick counter, from which the element times are derived. A record stays
 * open until the next escape or the end of the stream, so several streams close with the
 * meaningless record 0xEC 0x80.
 */
#include "hw/kestrel/KestrelA1StreamDecoder.h"

#include <gtest/gtest.h>

#include "hw/common/TransactionAssembler.h"
#include "tests/hw/common/DecoderTestSupport.h"
#include "tests/hw/common/EscapeStreamDecoderFixture.h"

namespace {

using namespace decoder_test;
using usbdk::UsbElementKind;
using usbdk::UsbSpeed;

// One tick of the 48 MHz counter in seconds, about 20.8 ns.
constexpr double Tick = 1.0 / 48000000;

class KestrelA1StreamDecoderTest : public EscapeStreamDecoderFixture<KestrelA1StreamDecoder> {};

TEST_F(KestrelA1StreamDecoderTest, PacketRecordGoesToTheAssemblerAsCaptured) {
    // ACK with delta 5 and a stray byte, closed by an event record.
    ASSERT_TRUE(Feed({0xEC, 0x02, 0x05, 0xAA, 0xEC, 0x4B}));
    assembler.EndRecording();
    ASSERT_EQ(sink.elements.size(), 1u);
    const auto packets = AllPackets(sink);
    ASSERT_EQ(packets.size(), 1u);
    // The PID byte is rebuilt from the low four bits of the header, with their complement as the
    // upper half: 2 gives 0xD2.
    EXPECT_EQ(BytesOf(*packets[0]), (Bytes{0xD2, 0xAA}));
    EXPECT_EQ(packets[0]->speed, UsbSpeed::Full);
    // The first packet sets the time origin, so it lies at 0.0 although the counter already stands
    // at 5.
    EXPECT_EQ(packets[0]->time, 0.0);
    EXPECT_EQ(decoder.GetTickCounter().Value(), 5u);
}

struct PacketCase {
    const char* what;
    Bytes record; // without the leading escape
    Bytes packet;
    UsbSpeed speed;
    // Counter value after the record; it starts at 0, so this equals the delta the record carried.
    std::uint64_t ticks;
};

class KestrelA1PacketRecords : public KestrelA1StreamDecoderTest,
                               public testing::WithParamInterface<PacketCase> {};

TEST_P(KestrelA1PacketRecords, RebuildPidDeltaAndSpeed) {
    const PacketCase& c = GetParam();
    Bytes stream{0xEC};
    stream.insert(stream.end(), c.record.begin(), c.record.end());
    FeedAll(stream);
    const auto packets = AllPackets(sink);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(BytesOf(*packets[0]), c.packet);
    EXPECT_EQ(packets[0]->speed, c.speed);
    EXPECT_EQ(decoder.GetTickCounter().Value(), c.ticks);
}

// In a packet header the low four bits are the PID code, bit 4 marks low speed and bit 5 a 16-bit
// delta, low byte first. 0x29 is thus code 9 with a 16-bit delta: 0x34, 0x12 give 0x1234 and the
// PID becomes 0x69. Code 15 means that the complete PID byte follows the delta and is passed on
// unchanged. The tests are named by index because the descriptions hold characters that GoogleTest
// does not allow in names.
INSTANTIATE_TEST_SUITE_P(
    Cases, KestrelA1PacketRecords,
    testing::Values(
        PacketCase{"16-bit delta, IN",
                   {0x29, 0x34, 0x12, 0x15, 0x07},
                   {0x69, 0x15, 0x07},
                   UsbSpeed::Full,
                   0x1234},
        PacketCase{"full PID form keeps MDATA at low speed",
                   {0x1F, 0x09, 0x0F, 0x01, 0x02, 0x03},
                   {0x0F, 0x01, 0x02, 0x03},
                   UsbSpeed::Low,
                   9},
        PacketCase{
            "full PID form keeps a broken PID", {0x0F, 0x01, 0x00}, {0x00}, UsbSpeed::Full, 1},
        PacketCase{"PID code 0 rebuilds EXT",
                   {0x00, 0x02, 0x01, 0x10},
                   {0xF0, 0x01, 0x10},
                   UsbSpeed::Full,
                   2},
        PacketCase{"lone header: delta 0", {0x12}, {0xD2}, UsbSpeed::Low, 0},
        PacketCase{"16-bit delta with one byte: delta 0, byte kept",
                   {0x22, 0x05},
                   {0xD2, 0x05},
                   UsbSpeed::Full,
                   0},
        PacketCase{"escaped 0xEC in the payload and delta",
                   {0x03, 0xEC, 0xEC, 0x01, 0xEC, 0xEC, 0x00, 0x00},
                   {0xC3, 0x01, 0xEC, 0x00, 0x00},
                   UsbSpeed::Full,
                   0xEC}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST_F(KestrelA1StreamDecoderTest, EveryCutOfTheStreamDecodesAlike) {
    // DATA0 and ACK (one transaction) with escaped bytes, a wrap and a keep-alive, cut at every
    // position.
    const Bytes stream = {0xEC, 0x03, 0xEC, 0xEC, 0x01, 0xEC, 0xEC, 0x02, 0x03, 0xEC,
                          0xC0, 0xEC, 0x22, 0x10, 0x01, 0xEC, 0x47, 0x05, 0xEC, 0x80};
    FeedAll(stream);
    ASSERT_EQ(sink.elements.size(), 2u);
    ASSERT_EQ(AllPackets(sink).size(), 2u);
    const Bytes first = BytesOf(*AllPackets(sink)[0]);
    EXPECT_EQ(first, (Bytes{0xC3, 0x01, 0xEC, 0x02, 0x03}));
    EXPECT_EQ(BytesOf(*AllPackets(sink)[1]), (Bytes{0xD2}));
    const double keepAliveTime = sink.elements[1]->GetTime();
    // The origin is the DATA0, so its own delta of 236 does not count: wrap 65536 + ACK 272 +
    // keep-alive 5 = 65813 ticks.
    EXPECT_DOUBLE_EQ(keepAliveTime, (65536 + 0x110 + 5) * Tick);

    // Both ends are included, so the first or second part may be empty: 20 bytes give 21 cuts. Cut
    // 1 parts an escape from its header and cut 3 splits a doubled 0xEC, so the decoder has to
    // carry its escape state from one buffer to the next.
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        KeepingSink cutSink;
        ASSERT_NO_FATAL_FAILURE(DecodeCut(stream, cut, cutSink)) << "cut " << cut;
        ASSERT_EQ(cutSink.elements.size(), 2u) << "cut " << cut;
        EXPECT_EQ(BytesOf(*AllPackets(cutSink)[0]), first) << "cut " << cut;
        // Compared exactly, since the same ticks must give the same value wherever the stream is
        // cut.
        EXPECT_EQ(cutSink.elements[1]->GetTime(), keepAliveTime) << "cut " << cut;
    }
}

TEST_F(KestrelA1StreamDecoderTest, ResetIsDatedBackAndReportedOnce) {
    // Event 1 at T = 1000, event 2 at T = 49 096, then a second event 2.
    const Bytes stream = {0xEC, 0x61, 0xE8, 0x03, 0xEC, 0x62, 0xE0, 0xBB, 0xEC, 0x42, 0x10};
    FeedAll(stream);
    // The second event 2 finds no reset start pending and emits nothing.
    ASSERT_EQ(sink.elements.size(), 1u);
    const auto& reset = sink.At<usbdk::UsbResetElement>(0);
    EXPECT_EQ(reset.GetKind(), UsbElementKind::Reset);
    EXPECT_EQ(reset.time, 0.0);
    // The start is dated back by 96 ticks, from 1000 to 904, and the end is not: 49096 - 904 =
    // 48192 ticks, or 1.004 ms.
    EXPECT_NEAR(reset.duration, 0.001004, 1e-12);
}

TEST_F(KestrelA1StreamDecoderTest, EventsAreDatedAndFlushTheAssembler) {
    // Packets set the origin at T = 0; an isochronous OUT waits in the assembler until the
    // first event record flushes it.
    const Bytes stream = {
        0xEC, 0x01, 0x00, 0x01, 0x10, // OUT at T = 0
        0xEC, 0x03, 0x10, 0x00, 0x00, // DATA0 at T = 16
        0xEC, 0x45, 0x70,             // suspend begins at T = 128: start 32
        0xEC, 0x66, 0x00, 0x10,       // suspend ends at T = 4224
        0xEC, 0x47, 0x10,             // keep-alive at 4240
        0xEC, 0x49, 0x70,             // power off at 4352, dated 4256
        0xEC, 0x48, 0x70,             // power on at 4464, dated 4368
        0xEC, 0x43, 0x10,             // code 3: nothing
    };
    FeedAll(stream);
    ASSERT_EQ(sink.elements.size(), 5u);
    // The transaction has to precede the suspend, so the assembler is flushed before the event's
    // element is emitted.
    EXPECT_EQ(sink.KindAt(0), UsbElementKind::Transaction);
    EXPECT_EQ(AllPackets(sink).size(), 2u);
    const auto& suspend = sink.At<usbdk::UsbSuspendElement>(1);
    EXPECT_EQ(suspend.GetKind(), UsbElementKind::Suspend);
    EXPECT_DOUBLE_EQ(suspend.time, 32 * Tick);
    // Only the start is dated back by 96 ticks; the end at 4224 counts as it is. One element
    // covers the whole suspend and appears when it ends.
    EXPECT_DOUBLE_EQ(suspend.duration, (4224 - 32) * Tick);
    EXPECT_EQ(sink.KindAt(2), UsbElementKind::KeepAlive);
    EXPECT_DOUBLE_EQ(sink.elements[2]->GetTime(), 4240 * Tick);
    const auto& off = sink.At<usbdk::UsbPowerElement>(3);
    EXPECT_EQ(off.state, 0);
    EXPECT_DOUBLE_EQ(off.time, 4256 * Tick);
    const auto& on = sink.At<usbdk::UsbPowerElement>(4);
    EXPECT_EQ(on.state, 1);
    EXPECT_DOUBLE_EQ(on.time, 4368 * Tick);
    // Code 3 emits no element, but its delta still counts: 4464 + 16 = 4480.
    EXPECT_EQ(decoder.GetTickCounter().Value(), 4480u);
}

TEST_F(KestrelA1StreamDecoderTest, TimeWrapAddsSixtyFiveThousandTicks) {
    // The wrap record has no delta of its own and adds 65536 ticks. No escape follows the closing
    // NAK, so the end of the stream has to complete it.
    FeedAll({0xEC, 0x02, 0x00, 0xEC, 0xC0, 0xEC, 0x0A, 0x10});
    const auto packets = AllPackets(sink);
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0]->time, 0.0);
    EXPECT_DOUBLE_EQ(packets[1]->time, (65536 + 16) * Tick);
}

TEST_F(KestrelA1StreamDecoderTest, MeaninglessRecordsChangeNothing) {
    // These headers lie around the meaningful values 0xC0, 0xCB and 0xFF. The two bytes after each
    // must not be taken for a delta, or the counter would leave 0.
    for (std::uint8_t header : {0x80, 0xA5, 0xBF, 0xC1, 0xCA, 0xCC, 0xEB, 0xFE}) {
        ASSERT_TRUE(Feed({0xEC, header, 0x10, 0x20}));
    }
    FeedAll({});
    EXPECT_TRUE(sink.elements.empty());
    EXPECT_EQ(decoder.GetTickCounter().Value(), 0u);
    EXPECT_EQ(stop.calls, 0);
    EXPECT_TRUE(status.codes.empty());
}

struct EndingCase {
    std::uint8_t header;
    usbdk::AnalyzerStatus status;
};

class KestrelA1EndingRecords : public KestrelA1StreamDecoderTest,
                               public testing::WithParamInterface<EndingCase> {};

// Feed returns false to tell the caller that the recording is over. The stop request and the
// report must each happen once, even though more records follow in the same buffer.
TEST_P(KestrelA1EndingRecords, StopTheUnitReportOnceAndIgnoreTheRest) {
    const Bytes stream = {0xEC, 0x02, 0x01, 0xEC, GetParam().header, 0xEC, 0x02, 0x01, 0xEC, 0x80};
    EXPECT_FALSE(Feed(stream));
    EXPECT_EQ(stop.calls, 1);
    ASSERT_EQ(status.codes.size(), 1u);
    EXPECT_EQ(status.codes[0], GetParam().status);
    EXPECT_TRUE(status.detailWasNull);
    assembler.EndRecording();
    EXPECT_EQ(AllPackets(sink).size(), 1u); // the packet after the record is not decoded
}

// The unit is asked to stop before the status is reported, so an exception from the request leaves
// Feed with nothing reported.
TEST_P(KestrelA1EndingRecords, AFailedStopRequestLeavesTheDecoderUnreported) {
    stop.fail = true;
    EXPECT_THROW(Feed({0xEC, GetParam().header, 0xEC, 0x80}), CPnpException);
    EXPECT_EQ(stop.calls, 1);
    EXPECT_TRUE(status.codes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Records, KestrelA1EndingRecords,
    testing::Values(EndingCase{0xFF, usbdk::AnalyzerStatus::Overflow},
                    EndingCase{0xCB, usbdk::AnalyzerStatus::SameHostController}),
    [](const auto& info) { return "Header" + std::to_string(info.param.header); });

TEST_F(KestrelA1StreamDecoderTest, NewRecordingDropsWhatTheLastOneLeft) {
    // Leaves three things behind: a counter that has moved on, a reset start without its end, and
    // a DATA0 record that no escape has closed.
    ASSERT_TRUE(Feed({0xEC, 0x02, 0x30, 0xEC, 0x61, 0x00, 0x10, 0xEC, 0x03, 0x40}));
    decoder.PrepareRecording(&sink, nullptr, nullptr, nullptr);
    sink.Clear();
    // Without a recorded reset start, the reset end emits nothing; the waiting DATA0 is gone.
    FeedAll({0xEC, 0x42, 0x10});
    EXPECT_TRUE(sink.elements.empty());
    // Only the new delta counts; the old ticks, at least 0x30 + 0x1000, are gone.
    EXPECT_EQ(decoder.GetTickCounter().Value(), 0x10u);
}

// The decoder begins as if an escape had just been read, so 0x02 is taken as a header and 0x07 as
// its delta.
TEST_F(KestrelA1StreamDecoderTest, BytesBeforeTheFirstEscapeFormARecord) {
    FeedAll({0x02, 0x07, 0xEC, 0x80});
    const auto packets = AllPackets(sink);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(BytesOf(*packets[0]), (Bytes{0xD2}));
    EXPECT_EQ(decoder.GetTickCounter().Value(), 7u);
}

} // namespace
