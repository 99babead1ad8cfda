/*
 * Checks how a byte stream of escape-led records becomes timed USB packets and bus events. The
 * tests push bytes through the fixture's decoder and look at what reaches the sink, while stop and
 * status note the stop requests and reported codes. A record is 0xEC, a header, a tick delta of
 * one or two bytes (low byte first) and a payload; a 0xEC inside it is sent twice. Header bits 0-3
 * hold the code, bit 6 selects the 16-bit delta and bit 7 marks an event. Records carry no length,
 * so one ends only where the next begins, which is why many streams close with 0xEC 0x80.
 */
#include "hw/meridian/MeridianB2StreamDecoder.h"

#include <gtest/gtest.h>

#include "hw/common/HostControllerProbe.h"
#include "hw/common/TransactionAssembler.h"
#include "tests/hw/common/DecoderTestSupport.h"
#include "tests/hw/common/EscapeStreamDecoderFixture.h"
#include "usbdk/UsbPacketCodec.h"

namespace {

using namespace decoder_test;
using usbdk::AnalyzerStatus;
using usbdk::UsbElementKind;
using usbdk::UsbSpeed;

// Seconds per tick of the 60 MHz clock that the deltas count: 60 ticks are one microsecond.
constexpr double Tick = 1.0 / 60000000;

class MeridianB2StreamDecoderTest : public EscapeStreamDecoderFixture<MeridianB2StreamDecoder> {
protected:
    // A record of a probe DATA0 packet: header code 3, delta 1, the payload and CRC16.
    static Bytes ProbeRecord(bool rightCrc) {
        const auto& pattern = HostControllerProbe::Pattern();
        const usbdk::PacketBytes packet =
            usbdk::MakeDataPacket(usbdk::Pid::Data0, pattern.data(), HostControllerProbe::Length);
        Bytes record = {0xEC, 0x03, 0x01};
        // The PID is left out because the decoder rebuilds it from header code 3 as 0xC3. Nothing
        // is doubled here, so the pattern and its CRC16 must be free of 0xEC.
        record.insert(record.end(), packet.Data() + 1, packet.Data() + packet.Length());
        if (!rightCrc) {
            // The last byte belongs to the CRC16, so the payload still equals the pattern and only
            // the check fails.
            record.back() ^= 0x01;
        }
        return record;
    }
};

// One packet record and its expected result. A rebuilt PID has the inverted code as its high
// nibble: code 2 gives 0xD2, code 9 gives 0x69. Header bit 4 means high speed, bit 5 low speed,
// neither of them full speed.
struct PacketCase {
    const char* what;
    Bytes record; // without the leading escape
    Bytes packet;
    UsbSpeed speed;
    // Counter value after the record, which equals its delta as nothing came before: 0x10 0x27 is
    // 0x2710, or 10000.
    std::uint64_t ticks;
};

class MeridianB2PacketRecords : public MeridianB2StreamDecoderTest,
                                public testing::WithParamInterface<PacketCase> {};

TEST_P(MeridianB2PacketRecords, RebuildPidDeltaAndSpeed) {
    const PacketCase& c = GetParam();
    Bytes stream{0xEC};
    stream.insert(stream.end(), c.record.begin(), c.record.end());
    FeedAll(stream);
    const auto packets = AllPackets(sink);
    ASSERT_EQ(packets.size(), 1u) << c.what;
    EXPECT_EQ(BytesOf(*packets[0]), c.packet) << c.what;
    EXPECT_EQ(packets[0]->speed, c.speed) << c.what;
    // The first packet sets time zero, so its delta shows only in the tick counter.
    EXPECT_EQ(packets[0]->time, 0.0) << c.what;
    EXPECT_EQ(decoder.GetTickCounter().Value(), c.ticks) << c.what;
}

// 0x00 0x10 is address 0, endpoint 0 and their CRC5 (0x02 in bits 3-7).
INSTANTIATE_TEST_SUITE_P(
    Cases, MeridianB2PacketRecords,
    testing::Values(
        PacketCase{"ACK, 8-bit delta", {0x02, 0x05}, {0xD2}, UsbSpeed::Full, 5},
        PacketCase{"SETUP at high speed, 16-bit delta",
                   {0x5D, 0x10, 0x27, 0x00, 0x10},
                   {0x2D, 0x00, 0x10},
                   UsbSpeed::High,
                   10000},
        PacketCase{"low speed", {0x29, 0x01, 0x00, 0x10}, {0x69, 0x00, 0x10}, UsbSpeed::Low, 1},
        PacketCase{"high speed wins over low speed", {0x3A, 0x01}, {0x5A}, UsbSpeed::High, 1},
        PacketCase{"code 0, CRC5 checks: EXT",
                   {0x00, 0x03, 0x00, 0x10},
                   {0xF0, 0x00, 0x10},
                   UsbSpeed::Full,
                   3},
        PacketCase{"code 0, CRC5 fails: packet as captured",
                   {0x00, 0x03, 0x00, 0x18},
                   {0x00, 0x18},
                   UsbSpeed::Full,
                   3},
        PacketCase{"code 0, longer: packet as captured",
                   {0x00, 0x03, 0xC3, 0x00, 0x00},
                   {0xC3, 0x00, 0x00},
                   UsbSpeed::Full,
                   3},
        PacketCase{"code 0 with one byte: packet as captured",
                   {0x00, 0x03, 0x4C},
                   {0x4C},
                   UsbSpeed::Full,
                   3},
        PacketCase{
            "MDATA from code 15", {0x0F, 0x02, 0x00, 0x00}, {0x0F, 0x00, 0x00}, UsbSpeed::Full, 2},
        PacketCase{"lone header: delta 0", {0x02}, {0xD2}, UsbSpeed::Full, 0},
        PacketCase{"16-bit delta with one byte: delta 0, byte kept",
                   {0x42, 0x07},
                   {0xD2, 0x07},
                   UsbSpeed::Full,
                   0},
        PacketCase{"escaped 0xEC",
                   {0x03, 0xEC, 0xEC, 0xEC, 0xEC, 0x01, 0x02},
                   {0xC3, 0xEC, 0x01, 0x02},
                   UsbSpeed::Full,
                   0xEC}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// Input may be split anywhere, so the decoder has to carry its state across calls: inside an
// escape pair, after a header or between two delta bytes.
TEST_F(MeridianB2StreamDecoderTest, EveryCutOfTheStreamDecodesAlike) {
    // DATA0 with delta 0xEC and bytes 01 EC 02 03, an ACK 0x0110 ticks later, a keep-alive 5 ticks
    // after that, and the header that closes it.
    const Bytes stream = {0xEC, 0x03, 0xEC, 0xEC, 0x01, 0xEC, 0xEC, 0x02, 0x03,
                          0xEC, 0x42, 0x10, 0x01, 0xEC, 0x83, 0x05, 0xEC, 0x80};
    FeedAll(stream);
    ASSERT_EQ(sink.elements.size(), 2u);
    const Bytes first = BytesOf(*AllPackets(sink)[0]);
    EXPECT_EQ(first, (Bytes{0xC3, 0x01, 0xEC, 0x02, 0x03}));
    const double keepAliveTime = sink.elements[1]->GetTime();
    // DATA0 at tick 236 is the origin, so only the later deltas count: 272 + 5 = 277 ticks.
    EXPECT_DOUBLE_EQ(keepAliveTime, (0x110 + 5) * Tick);

    // Cuts 0 and 18 are included; they leave one of the two pieces empty.
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        KeepingSink cutSink;
        ASSERT_NO_FATAL_FAILURE(DecodeCut(stream, cut, cutSink)) << "cut " << cut;
        ASSERT_EQ(cutSink.elements.size(), 2u) << "cut " << cut;
        EXPECT_EQ(BytesOf(*AllPackets(cutSink)[0]), first) << "cut " << cut;
        // Compared exactly, because the place of the cut must not change even the last bit of the
        // time.
        EXPECT_EQ(cutSink.elements[1]->GetTime(), keepAliveTime) << "cut " << cut;
    }
}

// A begin record comes some time after the state it reports began, so the decoder subtracts 120
// ticks (2 us) for a reset and 180000 ticks (3 ms) for a suspend. Header bit 5 tells begin from
// end; the element is emitted at the end, when its duration is known.
TEST_F(MeridianB2StreamDecoderTest, ResetAndSuspendAreDatedBack) {
    const Bytes stream = {
        0xEC, 0x02, 0x00,       // ACK at T = 0: origin
        0xEC, 0xE1, 0xE8, 0x03, // reset begins at 1000: start 880
        0xEC, 0xE1, 0x10, 0x27, // a later begin at 11 000 replaces it: start 10 880
        0xEC, 0xC1, 0x20, 0x4E, // reset ends at 31 000
        0xEC, 0x81, 0x10,       // a second end emits nothing
        0xEC, 0xE2, 0xFF, 0xFF, // suspend begins at 96 551: start -83 449
        0xEC, 0xC2, 0x00, 0x10, // suspend ends at 100 647
    };
    FeedAll(stream);
    ASSERT_EQ(sink.elements.size(), 3u);
    const auto& reset = sink.At<usbdk::UsbResetElement>(1);
    EXPECT_EQ(reset.GetKind(), UsbElementKind::Reset);
    EXPECT_DOUBLE_EQ(reset.time, 10880 * Tick);
    EXPECT_DOUBLE_EQ(reset.duration, (31000 - 10880) * Tick);
    const auto& suspend = sink.At<usbdk::UsbSuspendElement>(2);
    EXPECT_EQ(suspend.GetKind(), UsbElementKind::Suspend);
    // The suspend started before the packet that set time zero, so its time is negative, about
    // -1.39 ms.
    EXPECT_DOUBLE_EQ(suspend.time, (96551.0 - 180000.0) * Tick);
    EXPECT_DOUBLE_EQ(suspend.duration, (100647 - 96551 + 180000) * Tick);
}

// The origin is the dated-back start, not the tick of the record: the begin at 1000 gives 880, the
// end comes at 2000, and the duration is 1120.
TEST_F(MeridianB2StreamDecoderTest, ResetStartCanBecomeTheOrigin) {
    FeedAll({0xEC, 0xE1, 0xE8, 0x03, 0xEC, 0xC1, 0xE8, 0x03});
    ASSERT_EQ(sink.elements.size(), 1u);
    const auto& reset = sink.At<usbdk::UsbResetElement>(0);
    EXPECT_EQ(reset.time, 0.0);
    EXPECT_DOUBLE_EQ(reset.duration, 1120 * Tick);
}

struct EventCase {
    const char* what;
    std::uint8_t header;
    UsbElementKind kind;
    int value; // state or result; -1 when the kind has none
    // True when the event first delivers the pending transaction; otherwise the event overtakes
    // it.
    bool flushes;
};

class MeridianB2Events : public MeridianB2StreamDecoderTest,
                         public testing::WithParamInterface<EventCase> {};

TEST_P(MeridianB2Events, EmitTheirElementAndFlushOnlyWhereTheyShould) {
    const EventCase& c = GetParam();
    // An isochronous OUT transaction is pending when the event record comes.
    FeedAll({0xEC, 0x01, 0x00, 0x01, 0x10, 0xEC, 0x03, 0x10, 0x00, 0x00, 0xEC, c.header, 0x20});
    ASSERT_EQ(sink.elements.size(), 2u) << c.what;
    // Flushing puts the transaction at index 0 and the event at 1; without it the two are swapped.
    const std::size_t event = c.flushes ? 1 : 0;
    EXPECT_EQ(sink.KindAt(1 - event), UsbElementKind::Transaction) << c.what;
    EXPECT_EQ(sink.KindAt(event), c.kind) << c.what;
    // The OUT at tick 0 is the origin; DATA0 adds 0x10 and the event 0x20, which makes 16 + 32 =
    // 48.
    EXPECT_DOUBLE_EQ(sink.elements[event]->GetTime(), 48 * Tick) << c.what;
    // The value sits in the header: bit 5 is the power state (0xA4 on, 0x84 off), bits 4 and 5 are
    // the handshake result (0xA5 gives 2, 0x95 gives 1).
    if (c.kind == UsbElementKind::Power) {
        EXPECT_EQ(sink.At<usbdk::UsbPowerElement>(event).state, c.value) << c.what;
    }
    if (c.kind == UsbElementKind::HighSpeedHandshake) {
        EXPECT_EQ(sink.At<usbdk::UsbHighSpeedHandshakeElement>(event).result, c.value) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Codes, MeridianB2Events,
    testing::Values(
        EventCase{"keep-alive", 0x83, UsbElementKind::KeepAlive, -1, false},
        EventCase{"power on", 0xA4, UsbElementKind::Power, 1, false},
        EventCase{"power off", 0x84, UsbElementKind::Power, 0, false},
        EventCase{"handshake result 2", 0xA5, UsbElementKind::HighSpeedHandshake, 2, true},
        EventCase{"handshake result 1", 0x95, UsbElementKind::HighSpeedHandshake, 1, true},
        EventCase{"single-ended one", 0x8B, UsbElementKind::SingleEndedOne, -1, false}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST_F(MeridianB2StreamDecoderTest, FlushOnlyAndIgnoredCodes) {
    // Codes 6 and 14 deliver the pending transaction; 0, 7, 8, 12, 13 and 15 with bit 4 do not,
    // but their deltas count.
    ASSERT_TRUE(Feed({0xEC, 0x01, 0x00, 0x01, 0x10}));
    for (std::uint8_t header : {0x80, 0x87, 0x88, 0x8C, 0x8D, 0x9F}) {
        ASSERT_TRUE(Feed({0xEC, header, 0x01}));
    }
    // Closes the 0x9F record so that its delta counts too: the OUT added 0 and the six headers 1
    // each.
    ASSERT_TRUE(Feed({0xEC, 0x80}));
    EXPECT_TRUE(sink.elements.empty());
    EXPECT_EQ(decoder.GetTickCounter().Value(), 6u);
    // The first OUT is still pending here. 0x86 delivers it and 0x8E delivers the new one, hence
    // two elements.
    ASSERT_TRUE(Feed({0xEC, 0x86, 0x01, 0xEC, 0x01, 0x00, 0x01, 0x10, 0xEC, 0x8E, 0x01}));
    ASSERT_TRUE(Feed({0xEC, 0x80}));
    EXPECT_EQ(sink.elements.size(), 2u);
    EXPECT_EQ(stop.calls, 0);
    EXPECT_TRUE(status.codes.empty());
}

struct EndingCase {
    const char* what;
    std::uint8_t header;
    std::vector<AnalyzerStatus> reported;
};

class MeridianB2EndingRecords : public MeridianB2StreamDecoderTest,
                                public testing::WithParamInterface<EndingCase> {};

// Feed returns false once the recording has ended. The ACK before the ending record is kept and
// the one after it dropped, although both arrive in the same call.
TEST_P(MeridianB2EndingRecords, StopTheUnitReportAndIgnoreTheRest) {
    const EndingCase& c = GetParam();
    EXPECT_FALSE(Feed({0xEC, 0x02, 0x01, 0xEC, c.header, 0x01, 0xEC, 0x02, 0x01, 0xEC, 0x80}));
    EXPECT_EQ(stop.calls, 1);
    EXPECT_EQ(status.codes, c.reported);
    EXPECT_TRUE(status.detailWasNull);
    assembler.EndRecording();
    EXPECT_EQ(AllPackets(sink).size(), 1u);
}

// The unit is stopped before the status is reported, so an exception from the stop request leaves
// Feed with no callback made.
TEST_P(MeridianB2EndingRecords, AFailedStopRequestLeavesTheDecoderUnreported) {
    stop.fail = true;
    EXPECT_THROW(Feed({0xEC, GetParam().header, 0xEC, 0x80}), CPnpException);
    EXPECT_TRUE(status.codes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Codes, MeridianB2EndingRecords,
    testing::Values(EndingCase{"overflow", 0x89, {AnalyzerStatus::Overflow}},
                    EndingCase{"same host controller", 0x8A, {AnalyzerStatus::SameHostController}},
                    EndingCase{"end of capture", 0x8F, {}}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// The probe ends the recording with the same status as header 0x8A, but its packet goes to the
// assembler first. It is therefore the one packet left, and the ACK behind it is dropped.
TEST_F(MeridianB2StreamDecoderTest, ProbeWithItsCrcEndsTheRecordingAfterItWasAssembled) {
    Bytes stream = ProbeRecord(true);
    stream.insert(stream.end(), {0xEC, 0x02, 0x01, 0xEC, 0x80});
    EXPECT_FALSE(Feed(stream));
    EXPECT_EQ(stop.calls, 1);
    EXPECT_EQ(status.codes, std::vector<AnalyzerStatus>{AnalyzerStatus::SameHostController});
    assembler.EndRecording();
    const auto packets = AllPackets(sink);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0]->bytes.Length(), HostControllerProbe::PacketLength);
}

TEST_F(MeridianB2StreamDecoderTest, ProbeWithAWrongCrcIsOrdinaryData) {
    Bytes stream = ProbeRecord(false);
    stream.insert(stream.end(), {0xEC, 0x02, 0x01});
    FeedAll(stream);
    EXPECT_EQ(stop.calls, 0);
    EXPECT_TRUE(status.codes.empty());
    EXPECT_EQ(AllPackets(sink).size(), 2u);
}

TEST_F(MeridianB2StreamDecoderTest, WithoutCallbackTheUnitIsStillStopped) {
    // Prepares again with a null callback: the overflow has nowhere to be reported, yet the stop
    // request must still go out.
    decoder.PrepareRecording(&sink, nullptr, nullptr, &stop);
    EXPECT_FALSE(Feed({0xEC, 0x89, 0xEC, 0x80}));
    EXPECT_EQ(stop.calls, 1);
}

TEST_F(MeridianB2StreamDecoderTest, FirstPacketIsTimeZeroWhateverItsTick) {
    // The 65535 ticks before the first packet do not appear in any time; the second packet is
    // dated by its own delta of 0x10.
    FeedAll({0xEC, 0x42, 0xFF, 0xFF, 0xEC, 0x02, 0x10});
    const auto packets = AllPackets(sink);
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0]->time, 0.0);
    EXPECT_DOUBLE_EQ(packets[1]->time, 16 * Tick);
}

} // namespace
