// Round trips of every scenario through each family's encoder and decoder: the timeline,
// encoded, cut into transfers of random sizes (empty ones and cuts inside escape pairs included;
// the word stream of family C in whole words, as its unit sends it), decoded and assembled, gives
// the same elements as the timeline fed straight to an assembler, with times equal within one tick.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>
#include <string>

#include "hw/common/HostControllerProbe.h"
#include "hw/common/TransactionAssembler.h"
#include "hw/kestrel/KestrelA1StreamDecoder.h"
#include "hw/meridian/MeridianB2StreamDecoder.h"
#include "hw/meridian/MeridianB6StreamDecoder.h"
#include "sim/KestrelA1StreamEncoder.h"
#include "sim/MeridianB2StreamEncoder.h"
#include "sim/MeridianB6StreamEncoder.h"
#include "sim/TrafficScenario.h"
#include "tests/hw/common/DecoderTestSupport.h"
#include "usbdk/UsbPacketCodec.h"

namespace {

using namespace decoder_test;
using usbdk::AnalyzerStatus;
using usbdk::UsbElementKind;

// The order of these values matters: CaseName uses the number behind each one as an index into its
// table of family names, so a value added or moved here has to be added or moved there too.
enum class Family { KestrelA1, MeridianB2, MeridianB6 };

// How a recording ends in a round trip.
enum class Ending { Overflow, SameHostController, EndOfCapture, Probe };

// Ticks per second of the family's clock. Its inverse is the tolerance of the time comparisons:
// about 20.8 ns for KestrelA1 at 48 MHz and 16.7 ns for the two Meridian families at 60 MHz.
double RateOf(Family family) {
    return family == Family::KestrelA1 ? 48e6 : 60e6;
}

// Asks the family's encoder whether it puts the item into its stream. FeedReference drops the
// items that fail this test, so the expected elements lack exactly what the stream can't show and
// the comparison stays fair.
bool Carries(Family family, const BusItem& item) {
    switch (family) {
    case Family::KestrelA1:
        return KestrelA1StreamEncoder::Carries(item);
    case Family::MeridianB2:
        return MeridianB2StreamEncoder::Carries(item);
    case Family::MeridianB6:
        return MeridianB6StreamEncoder::Carries(item);
    }
    return false;
}

// Which events make the family's decoder flush the assembler before it emits anything.
bool Flushes(Family family, BusItemKind kind) {
    // Kinds that reach the default are not free of flushing in every family: FeedReference also
    // flushes for KestrelA1 on each carried item that isn't a packet.
    switch (kind) {
    case BusItemKind::ResetBegins:
    case BusItemKind::ResetEnds:
    case BusItemKind::SuspendBegins:
    case BusItemKind::SuspendEnds:
        return true;
    case BusItemKind::HighSpeedHandshake:
        return family == Family::MeridianB2;
    case BusItemKind::KeepAlive:
    case BusItemKind::PowerOn:
    case BusItemKind::PowerOff:
        return family == Family::KestrelA1;
    default:
        return false;
    }
}

// The kind is tested first, so only the bytes of packets reach the pattern match.
bool IsProbe(const BusItem& item) {
    return item.kind == BusItemKind::Packet &&
           HostControllerProbe::Matches(item.bytes.Data(), item.bytes.Length());
}

// BusTime counts picoseconds, so a micro-frame of 125000000 becomes 0.000125 s.
double Seconds(BusTime t) {
    return static_cast<double>(t.count()) / 1e12;
}

// Hands over an element made by the factory and then gives up the reference held here. Callers
// must fill in every field before the call and leave the element alone after it.
void Emit(usbdk::UsbElement* element, KeepingSink& sink) {
    sink.OnElement(element);
    element->Release();
}

// The timeline fed straight to an assembler, with the family's event handling.
void FeedReference(Family family, const BusTimeline& timeline, KeepingSink& sink) {
    // Two paths lead into the same sink: packets go through the assembler, while bus events become
    // elements here and go to the sink directly. The order of the expected elements therefore
    // depends on when the assembler is flushed.
    TransactionAssembler assembler;
    assembler.BeginRecording(&sink);
    auto& factory = usbdk::GetElementFactory();
    std::optional<BusTime> resetStart;
    std::optional<BusTime> suspendStart;
    for (const auto& item : timeline) {
        // A dropped item must not flush the assembler either, since the decoder never learns of
        // it. That is why this test comes before the flush.
        if (!Carries(family, item)) {
            continue;
        }
        // Flushing first lets the packets the assembler still holds come out ahead of the event's
        // own element. Where a family doesn't flush, the event's element may overtake a
        // transaction that is still open, and the expected order has to show the same.
        if (Flushes(family, item.kind) ||
            (family == Family::KestrelA1 && item.kind != BusItemKind::Packet)) {
            assembler.Flush();
        }
        const double t = Seconds(item.time);
        switch (item.kind) {
        case BusItemKind::Packet:
            assembler.PutPacket(item.bytes.Data(), item.bytes.Length(), t, item.speed);
            // The probe packet is put into the assembler before the recording ends, so it belongs
            // to the expected elements, while everything after it does not. For KestrelA1 the
            // probe is a packet like others and the feed goes on.
            if (family != Family::KestrelA1 && IsProbe(item)) {
                assembler.EndRecording();
                return;
            }
            break;
        case BusItemKind::ResetBegins:
            // Only the start is remembered here. The element is made when the reset ends, so a
            // reset still open at the end of the timeline yields nothing. The end dereferences
            // this value, so a timeline must never hold an end without an earlier start.
            resetStart = item.time;
            break;
        case BusItemKind::ResetEnds: {
            auto* reset =
                static_cast<usbdk::UsbResetElement*>(factory.Create(UsbElementKind::Reset));
            // The element carries the time of the start, though it is emitted at the end: a reset
            // from 1.000 s to 1.010 s gets time 1.000 and duration 0.010.
            reset->time = Seconds(*resetStart);
            reset->duration = t - Seconds(*resetStart);
            Emit(reset, sink);
            break;
        }
        case BusItemKind::SuspendBegins:
            suspendStart = item.time;
            break;
        case BusItemKind::SuspendEnds: {
            auto* suspend =
                static_cast<usbdk::UsbSuspendElement*>(factory.Create(UsbElementKind::Suspend));
            suspend->time = Seconds(*suspendStart);
            suspend->duration = t - Seconds(*suspendStart);
            Emit(suspend, sink);
            break;
        }
        case BusItemKind::KeepAlive: {
            auto* e =
                static_cast<usbdk::UsbKeepAliveElement*>(factory.Create(UsbElementKind::KeepAlive));
            e->time = t;
            Emit(e, sink);
            break;
        }
        case BusItemKind::PowerOn:
        case BusItemKind::PowerOff: {
            auto* e = static_cast<usbdk::UsbPowerElement*>(factory.Create(UsbElementKind::Power));
            e->time = t;
            e->state = item.kind == BusItemKind::PowerOn ? 1 : 0;
            Emit(e, sink);
            break;
        }
        case BusItemKind::HighSpeedHandshake: {
            auto* e = static_cast<usbdk::UsbHighSpeedHandshakeElement*>(
                factory.Create(UsbElementKind::HighSpeedHandshake));
            e->time = t;
            e->result = item.result;
            Emit(e, sink);
            break;
        }
        case BusItemKind::SingleEndedOne: {
            auto* e = static_cast<usbdk::UsbSingleEndedOneElement*>(
                factory.Create(UsbElementKind::SingleEndedOne));
            e->time = t;
            Emit(e, sink);
            break;
        }
        // These items make no element of their own. They close the recording, and returning here
        // keeps the traffic that AppendEnding puts behind them out of the expected elements.
        case BusItemKind::Overflow:
        case BusItemKind::SameHostController:
        case BusItemKind::EndOfCapture:
            assembler.EndRecording();
            return;
        }
    }
    // Reached by a timeline without an ending, such as the one in LongGapsKeepTheirLength.
    assembler.EndRecording();
}

std::vector<std::uint8_t> Encode(Family family, const BusTimeline& timeline) {
    switch (family) {
    case Family::KestrelA1:
        return KestrelA1StreamEncoder::EncodeAll(timeline);
    case Family::MeridianB2:
        return MeridianB2StreamEncoder::EncodeAll(timeline);
    case Family::MeridianB6:
        return MeridianB6StreamEncoder::EncodeAll(timeline);
    }
    return {};
}

// What a decoder says besides its elements. Families A and B report through the callback,
// collected in `reported`, and ask for a stop through the stop sender; family C is given neither
// in Decode, so its outcome is read from Status().
struct DecodeResult {
    bool ended = false; // a record ended the recording
    std::vector<AnalyzerStatus> reported;
    AnalyzerStatus status = AnalyzerStatus::NoError; // family C's status
    int stopRequests = 0;
};

// Cuts the stream into transfers of random sizes in whole units of `unit` bytes: empty ones, a
// few units (cuts inside escape pairs, between words), up to a whole read.
std::vector<std::uint32_t> CutSizes(std::size_t total, std::uint32_t unit,
                                    std::mt19937_64& random) {
    std::vector<std::uint32_t> sizes;
    std::size_t done = 0;
    while (done < total) {
        // One draw in ten gives an empty transfer, four in ten give 1 to 7 bytes and half give 1
        // to 4096, before rounding to whole units.
        const int pick = static_cast<int>(random() % 10);
        std::uint32_t size = 0;
        if (pick == 0) {
            size = 0;
        } else if (pick < 5) {
            size = 1 + static_cast<std::uint32_t>(random() % 7);
        } else {
            size = 1 + static_cast<std::uint32_t>(random() % 4096);
        }
        // Rounding down may turn a small size into an empty transfer. With a total of 12 and a
        // unit of 4, draws of 7, 3 and 4096 give 4, 0 and, limited to what is left, 8. The last
        // transfer holds whole units only if the total is a multiple of the unit.
        size -= size % unit;
        size = static_cast<std::uint32_t>(std::min<std::size_t>(size, total - done));
        sizes.push_back(size);
        done += size;
    }
    return sizes;
}

// Runs the stream through the family's decoder in random cuts. All three decoders are built on one
// assembler, but only the one chosen by `family` gets transfers, so the other two add nothing to
// the sink. The cuts come from `random`, which makes a run repeatable from its seed.
DecodeResult Decode(Family family, const std::vector<std::uint8_t>& stream, std::mt19937_64& random,
                    KeepingSink& sink) {
    DecodeResult result;
    StatusLog log;
    CountingStopSender stop;
    TransactionAssembler assembler;
    assembler.BeginRecording(&sink);
    KestrelA1StreamDecoder a(assembler);
    MeridianB2StreamDecoder b(assembler);
    MeridianB6StreamDecoder c(assembler, &sink);
    a.PrepareRecording(&sink, &StatusLog::Callback, &log, &stop);
    b.PrepareRecording(&sink, &StatusLog::Callback, &log, &stop);
    std::size_t offset = 0;
    // Family C is cut only between 32-bit words, the others at any byte.
    const std::uint32_t unit = family == Family::MeridianB6 ? 4 : 1;
    for (std::uint32_t size : CutSizes(stream.size(), unit, random)) {
        // Each transfer in a buffer of its own, so reads past it are caught by the sanitizers.
        std::vector<std::uint8_t> transfer(stream.begin() + static_cast<std::ptrdiff_t>(offset),
                                           stream.begin() +
                                               static_cast<std::ptrdiff_t>(offset + size));
        offset += size;
        bool goesOn = true;
        // An empty transfer may arrive as a null pointer with size 0, as data() of an empty vector
        // is allowed to be null.
        switch (family) {
        case Family::KestrelA1:
            goesOn = a.DecodeTransfer(transfer.data(), size);
            break;
        case Family::MeridianB2:
            goesOn = b.DecodeTransfer(transfer.data(), size);
            break;
        case Family::MeridianB6:
            goesOn = c.DecodeTransfer(transfer.data(), size);
            break;
        }
        // False means that a record ended the recording. The transfers left over are not offered,
        // just as the host would stop reading.
        if (!goesOn) {
            result.ended = true;
            break;
        }
    }
    // Called on both ways out of the loop, as FeedReference also closes its assembler on every
    // path, so both sinks see the end of the recording.
    assembler.EndRecording();
    result.reported = log.codes;
    result.status = c.Status();
    result.stopRequests = stop.calls;
    return result;
}

std::string Describe(const usbdk::UsbElement& e) {
    std::string text =
        std::to_string(static_cast<int>(e.GetKind())) + "@" + std::to_string(e.GetTime());
    for (const auto* p : PacketsOf(e)) {
        text += " ";
        for (std::uint8_t b : BytesOf(*p)) {
            static const char* hex = "0123456789ABCDEF";
            text += hex[b >> 4];
            text += hex[b & 15];
        }
    }
    return text;
}

// Same kinds, fields and packets; times equal within one tick after aligning the first element.
void ExpectSameElements(const KeepingSink& expected, const KeepingSink& actual, double tick,
                        const std::string& where) {
    // The checks on size come first because the code below indexes both lists by the same number
    // and reads element 0 of each. A failed ASSERT leaves only this function, so callers that go
    // on must ask HasFatalFailure.
    ASSERT_EQ(expected.elements.size(), actual.elements.size()) << where;
    ASSERT_FALSE(expected.elements.empty()) << where;
    // The two sides need not count time from the same zero. If the first element is at 0.010 s in
    // the reference and at 0 s in the decoded stream, 0.010 is added to every decoded time, packet
    // times included. The first element thus matches by construction, and the others are checked
    // for their distance from it.
    const double offset = expected.elements[0]->GetTime() - actual.elements[0]->GetTime();
    // The small surplus leaves room for floating-point rounding when a time is off by exactly one
    // tick.
    const double tolerance = tick * 1.0001;
    for (std::size_t i = 0; i < expected.elements.size(); ++i) {
        const usbdk::UsbElement& e = *expected.elements[i];
        const usbdk::UsbElement& a = *actual.elements[i];
        const std::string at =
            where + ", element " + std::to_string(i) + ": " + Describe(e) + " / " + Describe(a);
        ASSERT_EQ(e.GetKind(), a.GetKind()) << at;
        ASSERT_NEAR(e.GetTime(), a.GetTime() + offset, tolerance) << at;
        const auto ep = PacketsOf(e);
        const auto ap = PacketsOf(a);
        ASSERT_EQ(ep.size(), ap.size()) << at;
        for (std::size_t k = 0; k < ep.size(); ++k) {
            // Bytes, speed and the extended mark must match exactly; only times get a tolerance.
            // The packet times use the offset of the first element rather than one of their own,
            // so a shift inside a transaction is caught.
            ASSERT_EQ(BytesOf(*ep[k]), BytesOf(*ap[k])) << at;
            ASSERT_EQ(ep[k]->speed, ap[k]->speed) << at;
            ASSERT_EQ(ep[k]->extended, ap[k]->extended) << at;
            ASSERT_NEAR(ep[k]->time, ap[k]->time + offset, tolerance) << at;
        }
        switch (e.GetKind()) {
        case UsbElementKind::StartOfFrame: {
            const auto& es = static_cast<const usbdk::UsbStartOfFrameElement&>(e);
            const auto& as = static_cast<const usbdk::UsbStartOfFrameElement&>(a);
            ASSERT_EQ(es.microframe, as.microframe) << at;
            ASSERT_EQ(es.sequenceError, as.sequenceError) << at;
            break;
        }
        case UsbElementKind::Reset:
            // A duration is a difference of two times, so the offset cancels out and isn't
            // applied.
            ASSERT_NEAR(static_cast<const usbdk::UsbResetElement&>(e).duration,
                        static_cast<const usbdk::UsbResetElement&>(a).duration, tolerance)
                << at;
            break;
        case UsbElementKind::Suspend:
            ASSERT_NEAR(static_cast<const usbdk::UsbSuspendElement&>(e).duration,
                        static_cast<const usbdk::UsbSuspendElement&>(a).duration, tolerance)
                << at;
            break;
        case UsbElementKind::Power:
            ASSERT_EQ(static_cast<const usbdk::UsbPowerElement&>(e).state,
                      static_cast<const usbdk::UsbPowerElement&>(a).state)
                << at;
            break;
        case UsbElementKind::HighSpeedHandshake:
            ASSERT_EQ(static_cast<const usbdk::UsbHighSpeedHandshakeElement&>(e).result,
                      static_cast<const usbdk::UsbHighSpeedHandshakeElement&>(a).result)
                << at;
            break;
        // The remaining kinds are covered by the checks above on kind, time and packets.
        default:
            break;
        }
    }
}

// The endings tried for each family. FeedReference must stop at each ending listed here: a probe,
// for instance, stops it only for the Meridian families, so listing Probe for KestrelA1 would make
// the reference read on.
std::vector<Ending> EndingsOf(Family family) {
    switch (family) {
    case Family::KestrelA1:
        return {Ending::Overflow, Ending::SameHostController};
    case Family::MeridianB2:
        return {Ending::Overflow, Ending::SameHostController, Ending::EndOfCapture, Ending::Probe};
    case Family::MeridianB6:
        return {Ending::Overflow, Ending::EndOfCapture, Ending::Probe};
    }
    return {};
}

// Appends the ending and, after it, traffic that must not be decoded.
void AppendEnding(Ending ending, BusTimeline& timeline) {
    // After the latest a unit reports a suspend that began at the end of the timeline.
    BusTime t = timeline.back().time + BusTime(5000000000LL);
    // Both helpers append at `t` and then move it on by 10 µs, so the appended items stay in time
    // order. The start lies 5 ms after the last item, which means the timeline must not be empty.
    auto packet = [&](usbdk::PacketBytes bytes) {
        BusItem item;
        item.time = t;
        item.speed = usbdk::UsbSpeed::Full;
        item.bytes = std::move(bytes);
        timeline.push_back(std::move(item));
        t += BusTime(10000000);
    };
    auto condition = [&](BusItemKind kind) {
        BusItem item;
        item.time = t;
        item.kind = kind;
        timeline.push_back(std::move(item));
        t += BusTime(10000000);
    };
    switch (ending) {
    case Ending::Overflow:
        condition(BusItemKind::Overflow);
        break;
    case Ending::SameHostController:
        condition(BusItemKind::SameHostController);
        break;
    case Ending::EndOfCapture:
        condition(BusItemKind::EndOfCapture);
        break;
    case Ending::Probe: {
        // The host's own probe write, captured because it shares the host controller.
        packet(usbdk::MakeTokenPacket(usbdk::Pid::Out, 9, 2));
        const auto& pattern = HostControllerProbe::Pattern();
        packet(
            usbdk::MakeDataPacket(usbdk::Pid::Data0, pattern.data(), HostControllerProbe::Length));
        break;
    }
    }
    // A decoder that read past the ending would hand over at least the SOF, and the element counts
    // in ExpectSameElements would differ.
    packet(usbdk::MakeHandshakePacket(usbdk::Pid::Ack));
    packet(usbdk::MakeSofPacket(3));
}

// Checks that the ending reached the host in the family's own way. Overflow gives the status
// Overflow, while the same-controller record and the probe both give SameHostController. For
// families A and B exactly one stop request and at most one reported code are allowed, so a
// doubled report fails too.
void ExpectEnding(Family family, Ending ending, const DecodeResult& result,
                  const std::string& where) {
    EXPECT_TRUE(result.ended) << where;
    AnalyzerStatus status = AnalyzerStatus::NoError;
    switch (ending) {
    case Ending::Overflow:
        status = AnalyzerStatus::Overflow;
        break;
    case Ending::SameHostController:
    case Ending::Probe:
        status = AnalyzerStatus::SameHostController;
        break;
    // A regular end of capture is no error: the status stays NoError, and families that use the
    // callback must not call it.
    case Ending::EndOfCapture:
        break;
    }
    if (family == Family::MeridianB6) {
        EXPECT_EQ(result.status, status) << where;
        EXPECT_EQ(result.stopRequests, 0) << where;
        EXPECT_TRUE(result.reported.empty()) << where;
        return;
    }
    EXPECT_EQ(result.stopRequests, 1) << where;
    if (status == AnalyzerStatus::NoError) {
        EXPECT_TRUE(result.reported.empty()) << where;
    } else {
        EXPECT_EQ(result.reported, std::vector<AnalyzerStatus>{status}) << where;
    }
}

struct RoundTripCase {
    Family family;
    ScenarioId scenario;
};

class StreamRoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(StreamRoundTrip, DecodedElementsMatchTheTimeline) {
    const auto [family, scenario] = GetParam();
    const ScenarioInfo& info = TrafficScenario::InfoOf(scenario);
    // Past attach and reset (up to 26 ms) into steady traffic; the reset and suspend cycle
    // takes about 450 ms.
    std::int64_t ms = 150;
    if (info.linkSpeed == usbdk::UsbSpeed::High) {
        ms = 45;
    } else if (scenario == ScenarioId::BusResetAndSuspend) {
        ms = 500;
    }
    const BusTime span = BusTime(ms * 1000000000LL);
    const std::vector<Ending> endings = EndingsOf(family);
    const std::uint64_t seeds = info.linkSpeed == usbdk::UsbSpeed::High ? 10 : 24;
    for (std::uint64_t seed = 1; seed <= seeds; ++seed) {
        const std::string where = std::string("seed ") + std::to_string(seed);
        BusTimeline timeline = TrafficScenario::Make(scenario, seed, span);
        // The seed walks through the endings in turn. With two endings, seed 1 takes the second
        // and seed 2 the first; with four, the ten seeds of a high-speed scenario still use each
        // ending at least twice.
        const Ending ending = endings[seed % endings.size()];
        AppendEnding(ending, timeline);

        KeepingSink expected;
        FeedReference(family, timeline, expected);
        const std::vector<std::uint8_t> stream = Encode(family, timeline);
        KeepingSink actual;
        // The cuts depend on the seed alone, so the seed named in a failure message brings back
        // both the traffic and the transfer sizes.
        std::mt19937_64 random(seed * 7919);
        const DecodeResult result = Decode(family, stream, random, actual);
        ExpectSameElements(expected, actual, 1.0 / RateOf(family), where);
        ExpectEnding(family, ending, result, where);
        // An ASSERT that fails in ExpectSameElements returns only from that function. Without this
        // check the loop would go on and bury the first failing seed under later ones.
        if (HasFatalFailure()) {
            return;
        }
    }
}

std::vector<RoundTripCase> AllCases() {
    std::vector<RoundTripCase> cases;
    for (Family family : {Family::KestrelA1, Family::MeridianB2, Family::MeridianB6}) {
        for (const auto& info : TrafficScenario::All()) {
            // The Kestrel unit watches full- and low-speed links only.
            if (family == Family::KestrelA1 && info.linkSpeed == usbdk::UsbSpeed::High) {
                continue;
            }
            cases.push_back({family, info.id});
        }
    }
    return cases;
}

// GoogleTest allows only letters, digits and underscores in these names, so hyphens are replaced.
// The cast to char keeps a character intact only if the scenario name is plain ASCII.
std::string CaseName(const testing::TestParamInfo<RoundTripCase>& info) {
    static const char* families[] = {"KestrelA1", "MeridianB2", "MeridianB6"};
    std::string name = families[static_cast<int>(info.param.family)];
    name += "_";
    for (const wchar_t* p = TrafficScenario::InfoOf(info.param.scenario).name; *p != 0; ++p) {
        name += *p == L'-' ? '_' : static_cast<char>(*p);
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, StreamRoundTrip, testing::ValuesIn(AllCases()), CaseName);

// A probe inside ordinary traffic would end the recording early in the Meridian families, on the
// reference side as well, and the round trip would pass after comparing only the part before it.
TEST(StreamRoundTrip, ScenarioTrafficNeverCarriesTheProbe) {
    for (const auto& info : TrafficScenario::All()) {
        const bool high = info.linkSpeed == usbdk::UsbSpeed::High;
        const BusTimeline timeline =
            TrafficScenario::Make(info.id, 99, BusTime((high ? 40 : 400) * 1000000000LL));
        for (const auto& item : timeline) {
            ASSERT_FALSE(IsProbe(item));
        }
    }
}

// Gaps longer than any delta: a power-off of seconds keeps its length in every family.
TEST(StreamRoundTrip, LongGapsKeepTheirLength) {
    BusTimeline timeline;
    BusTrafficModel model(1, timeline);
    model.Sof(usbdk::UsbSpeed::Full, 1);
    model.Event(BusItemKind::PowerOff);
    // 3.7 s in picoseconds, which is 177.6 million ticks at 48 MHz and 222 million at 60 MHz.
    model.Wait(BusTime(3700000000000LL));
    model.Event(BusItemKind::PowerOn);
    model.Wait(BusTime(1200000000));
    model.Sof(usbdk::UsbSpeed::Full, 2);
    for (Family family : {Family::KestrelA1, Family::MeridianB2, Family::MeridianB6}) {
        KeepingSink expected;
        FeedReference(family, timeline, expected);
        KeepingSink actual;
        std::mt19937_64 random(5);
        Decode(family, Encode(family, timeline), random, actual);
        ExpectSameElements(expected, actual, 1.0 / RateOf(family), "long gap");
        // The first SOF, power off, power on and the second SOF. The fixed count makes sure that
        // no family drops the power events from both sides unnoticed.
        ASSERT_EQ(actual.elements.size(), 4u);
        // Measured against the timeline itself rather than the reference elements, so an error
        // shared by FeedReference and the decoder would still show.
        EXPECT_NEAR(actual.elements[3]->GetTime() - actual.elements[0]->GetTime(),
                    Seconds(timeline.back().time - timeline.front().time), 1.0 / RateOf(family));
    }
}

} // namespace
