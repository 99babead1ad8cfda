/*
 * Checks the generated bus traffic itself, before any encoder or decoder is involved. The
 * parameterized tests build a timeline for each scenario and look at what must hold for them all:
 * time order, repeatability by seed, a steady frame clock and packets without defects unless the
 * scenario is the damaged one. The other tests look for the traffic that particular scenarios
 * promise, from single packet types to packet rates and the length of resets and suspends.
 * Timelines depend only on scenario, seed and span, so a failure can be repeated.
 */
#include "sim/TrafficScenario.h"

#include <gtest/gtest.h>

#include <map>

#include "usbdk/UsbPacketCodec.h"

namespace {

// BusTime counts picoseconds, so one millisecond is 1000000000.
constexpr BusTime Milliseconds(std::int64_t ms) {
    return BusTime(ms * 1000000000);
}

// The packet after an EXT token is an extended token.
usbdk::UsbPacket PacketOf(const BusItem& item, const BusItem* previous = nullptr) {
    // Without a previous packet the token is an ordinary one. The first byte is read unchecked, so
    // a previous packet must not be empty.
    const bool extended = previous != nullptr && previous->kind == BusItemKind::Packet &&
                          previous->bytes[0] == usbdk::Pid::Ext;
    return usbdk::CreatePacket(item.bytes.Data(), item.bytes.Length(), 0.0, item.speed, extended);
}

// Long enough for every scenario's events; high-speed traffic is dense, so shorter.
BusTime Span(const ScenarioInfo& info) {
    return BusTime((info.linkSpeed == usbdk::UsbSpeed::High ? 80 : 400) * 1000000000LL);
}

// Times are compared exactly, without a tolerance, because equal seeds must give equal items to
// the picosecond.
bool SameItems(const BusTimeline& a, const BusTimeline& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].time != b[i].time || a[i].kind != b[i].kind || a[i].speed != b[i].speed ||
            a[i].result != b[i].result || !(a[i].bytes == b[i].bytes)) {
            return false;
        }
    }
    return true;
}

class EveryScenario : public testing::TestWithParam<ScenarioInfo> {};

TEST_P(EveryScenario, IsOrderedDeterministicAndIncremental) {
    const ScenarioId id = GetParam().id;
    const BusTime span = Span(GetParam());
    const BusTimeline whole = TrafficScenario::Make(id, 7, span);
    ASSERT_FALSE(whole.empty());
    for (std::size_t i = 1; i < whole.size(); ++i) {
        ASSERT_LE(whole[i - 1].time, whole[i].time) << "item " << i;
    }
    // The span is an open end: an item exactly at it would belong to the next piece.
    EXPECT_LT(whole.back().time, span);
    EXPECT_TRUE(SameItems(whole, TrafficScenario::Make(id, 7, span)));
    EXPECT_FALSE(SameItems(whole, TrafficScenario::Make(id, 8, span)));

    // Drawn in uneven steps, the scenario yields the same items.
    TrafficScenario scenario(id, 7);
    BusTimeline pieces;
    // The first call asks for nothing beyond time 0, and the limits then grow to 37, 111 and 259
    // µs, with the remainder keeping each step below about 1.54 ms. The limits thus fall at odd
    // places within frames and transactions, where a generator that lost or repeated items between
    // calls would be noticed.
    for (BusTime t{0}; t < span; t += BusTime(37000000) + BusTime(t.count() % 1500000000)) {
        scenario.Generate(t, pieces);
    }
    // The loop stops short of the span, so this call draws the rest.
    scenario.Generate(span, pieces);
    EXPECT_TRUE(SameItems(whole, pieces));
}

TEST_P(EveryScenario, FramesFollowTheLinkSpeed) {
    const ScenarioInfo info = GetParam();
    const BusTimeline timeline = TrafficScenario::Make(info.id, 3, Span(info));
    std::vector<BusTime> frameStarts;
    std::map<std::uint16_t, int> sofsPerFrame;
    for (const auto& item : timeline) {
        if (item.kind == BusItemKind::KeepAlive) {
            EXPECT_EQ(info.linkSpeed, usbdk::UsbSpeed::Low);
            frameStarts.push_back(item.time);
        }
        if (item.kind == BusItemKind::Packet && item.bytes[0] == usbdk::Pid::Sof) {
            const usbdk::UsbPacket sof = PacketOf(item);
            EXPECT_EQ(sof.Check(), 0);
            EXPECT_EQ(item.speed, info.linkSpeed);
            frameStarts.push_back(item.time);
            // Frame numbers have 11 bits and repeat after 2048 frames, far more than the 80 ms of
            // a high-speed timeline, so wrapping can't mix two frames in one count.
            ++sofsPerFrame[sof.FrameNumber()];
        }
    }
    // Besides proving that there is a frame clock to judge, this keeps the unsigned subtraction of
    // 8 below from wrapping.
    ASSERT_GT(frameStarts.size(), 100u);
    const BusTime period =
        info.linkSpeed == usbdk::UsbSpeed::High ? BusTime(125000000) : Milliseconds(1);
    std::size_t regular = 0;
    for (std::size_t i = 1; i < frameStarts.size(); ++i) {
        const BusTime gap = frameStarts[i] - frameStarts[i - 1];
        // A gap may be longer, when an event interrupts the clock, but a shorter one would mean
        // that two frames overlap.
        EXPECT_GE(gap, period) << "frame " << i;
        regular += gap == period ? 1 : 0;
    }
    // Only resets, suspends and power cycles interrupt the frame clock.
    EXPECT_GE(regular, frameStarts.size() - 8);
    if (info.linkSpeed == usbdk::UsbSpeed::High) {
        int full = 0;
        for (const auto& [frame, count] : sofsPerFrame) {
            EXPECT_LE(count, 8) << "frame " << frame;
            full += count == 8 ? 1 : 0;
        }
        // A high-speed frame has eight micro-frames with the same frame number. Two frames may be
        // incomplete, for example where the span cuts one off.
        EXPECT_GE(full, static_cast<int>(sofsPerFrame.size()) - 2);
    }
}

TEST_P(EveryScenario, PacketsAreWellFormedUnlessDamageIsAsked) {
    const ScenarioInfo info = GetParam();
    const BusTimeline timeline = TrafficScenario::Make(info.id, 11, Span(info));
    int defects = 0;
    int packets = 0;
    // The last packet rather than the last item: events in between are skipped, so a token after
    // EXT is still read as an extended one.
    const BusItem* previous = nullptr;
    for (const auto& item : timeline) {
        if (item.kind != BusItemKind::Packet) {
            continue;
        }
        ++packets;
        const usbdk::UsbPacket packet = PacketOf(item, previous);
        previous = &item;
        if (packet.Check() != 0) {
            ++defects;
        }
        if (info.linkSpeed != usbdk::UsbSpeed::High) {
            // Not a test for equality with the link speed, since low-speed packets also travel on
            // a full-speed link behind a hub.
            EXPECT_NE(item.speed, usbdk::UsbSpeed::High);
        }
    }
    EXPECT_GT(packets, 100);
    if (info.id == ScenarioId::DamagedPackets) {
        EXPECT_GT(defects, 5);
    } else {
        EXPECT_EQ(defects, 0);
    }
}

std::string NameOf(const testing::TestParamInfo<ScenarioInfo>& info) {
    std::string name;
    for (const wchar_t* p = info.param.name; *p != 0; ++p) {
        name += *p == L'-' ? '_' : static_cast<char>(*p);
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, EveryScenario, testing::ValuesIn(TrafficScenario::All()),
                         NameOf);

TEST(TrafficScenario, NamesFindTheirScenario) {
    for (const auto& info : TrafficScenario::All()) {
        const ScenarioInfo* found = TrafficScenario::Find(info.name);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->id, info.id);
    }
    EXPECT_EQ(TrafficScenario::Find(L"no-such-scenario"), nullptr);
}

// One kind of traffic a scenario must show. `seen` gets an item and the one directly before it in
// the timeline, of whatever kind, or null for the first item; features that depend on a sequence
// must test for null.
struct Feature {
    ScenarioId scenario;
    const char* what;
    bool (*seen)(const BusItem& item, const BusItem* previous);
};

bool IsPid(const BusItem& item, std::uint8_t pid) {
    // The length is tested before the first byte is read, so an empty packet matches no PID.
    return item.kind == BusItemKind::Packet && item.bytes.Length() > 0 && item.bytes[0] == pid;
}

// Each scenario shows the traffic it is named for.
TEST(TrafficScenario, ScenariosCarryTheirTraffic) {
    const Feature features[] = {
        {ScenarioId::FullSpeedMouse, "NAKed interrupt IN",
         [](const BusItem& i, const BusItem*) { return IsPid(i, usbdk::Pid::Nak); }},
        {ScenarioId::FullSpeedEnumeration, "SETUP",
         [](const BusItem& i, const BusItem*) { return IsPid(i, usbdk::Pid::Setup); }},
        {ScenarioId::FullSpeedEnumeration, "STALL",
         [](const BusItem& i, const BusItem*) { return IsPid(i, usbdk::Pid::Stall); }},
        {ScenarioId::FullSpeedIsochronous, "DATA0 followed by a token, without handshake",
         [](const BusItem& i, const BusItem* p) {
             return p != nullptr && IsPid(*p, usbdk::Pid::Data0) && IsPid(i, usbdk::Pid::In);
         }},
        {ScenarioId::LowSpeedKeyboard, "keep-alive",
         [](const BusItem& i, const BusItem*) { return i.kind == BusItemKind::KeepAlive; }},
        {ScenarioId::LowSpeedKeyboard, "low-speed packet",
         [](const BusItem& i, const BusItem*) { return i.speed == usbdk::UsbSpeed::Low; }},
        {ScenarioId::LowSpeedBehindHub, "PRE before a low-speed token",
         [](const BusItem& i, const BusItem* p) {
             return p != nullptr && IsPid(*p, usbdk::Pid::Pre) &&
                    p->speed == usbdk::UsbSpeed::Full && i.speed == usbdk::UsbSpeed::Low;
         }},
        {ScenarioId::HighSpeedBulkStorage, "PING",
         [](const BusItem& i, const BusItem*) { return IsPid(i, usbdk::Pid::Ping); }},
        {ScenarioId::HighSpeedBulkStorage, "NYET",
         [](const BusItem& i, const BusItem*) { return IsPid(i, usbdk::Pid::Nyet); }},
        {ScenarioId::HighSpeedBulkStorage, "high-speed handshake",
         [](const BusItem& i, const BusItem*) {
             return i.kind == BusItemKind::HighSpeedHandshake;
         }},
        {ScenarioId::HighSpeedHubSplit, "SPLIT",
         [](const BusItem& i, const BusItem*) { return IsPid(i, usbdk::Pid::Split); }},
        {ScenarioId::HighSpeedHubSplit, "DATA2",
         [](const BusItem& i, const BusItem*) { return IsPid(i, usbdk::Pid::Data2); }},
        {ScenarioId::HighSpeedHubSplit, "MDATA",
         [](const BusItem& i, const BusItem*) { return IsPid(i, usbdk::Pid::MData); }},
        {ScenarioId::BusResetAndSuspend, "suspend",
         [](const BusItem& i, const BusItem*) { return i.kind == BusItemKind::SuspendEnds; }},
        {ScenarioId::BusResetAndSuspend, "power off",
         [](const BusItem& i, const BusItem*) { return i.kind == BusItemKind::PowerOff; }},
        {ScenarioId::BusResetAndSuspend, "EXT token",
         [](const BusItem& i, const BusItem*) { return IsPid(i, usbdk::Pid::Ext); }},
        {ScenarioId::DamagedPackets, "single-ended one",
         [](const BusItem& i, const BusItem*) { return i.kind == BusItemKind::SingleEndedOne; }},
    };
    for (const auto& feature : features) {
        const BusTimeline timeline = TrafficScenario::Make(
            feature.scenario, 5, Span(TrafficScenario::InfoOf(feature.scenario)));
        bool seen = false;
        // Stops at the first match: one occurrence is enough.
        for (std::size_t i = 0; i < timeline.size() && !seen; ++i) {
            seen = feature.seen(timeline[i], i > 0 ? &timeline[i - 1] : nullptr);
        }
        EXPECT_TRUE(seen) << feature.what;
    }
}

TEST(TrafficScenario, NakStormFillsMicroframesWithNakedIns) {
    // After enumeration (well within the first 20 ms) every micro-frame is IN, NAK, IN, NAK...
    const BusTimeline timeline =
        TrafficScenario::Make(ScenarioId::HighSpeedNakStorm, 4, Milliseconds(120));
    std::map<std::uint8_t, std::int64_t> pids;
    std::int64_t packets = 0;
    std::int64_t sofs = 0;
    for (std::size_t i = 0; i < timeline.size(); ++i) {
        const BusItem& item = timeline[i];
        // Leaves out enumeration, so that the counts below cover the 100 ms from 20 to 120 ms.
        if (item.time < Milliseconds(20) || item.kind != BusItemKind::Packet) {
            continue;
        }
        EXPECT_EQ(item.speed, usbdk::UsbSpeed::High);
        ++packets;
        ++pids[item.bytes[0]];
        sofs += item.bytes[0] == usbdk::Pid::Sof ? 1 : 0;
        if (item.bytes[0] == usbdk::Pid::Nak) {
            ASSERT_GT(i, 0u);
            // The item directly before each NAK must be the IN it answers, so not even a SOF may
            // come between the two.
            EXPECT_TRUE(IsPid(timeline[i - 1], usbdk::Pid::In)) << "item " << i;
        }
    }
    // 100 ms divided into micro-frames of 125 µs gives 800.
    EXPECT_EQ(sofs, 800); // 100 ms of micro-frames
    // Two packets per transaction, a transaction every microsecond or so: about two million
    // packets per second of bus time.
    EXPECT_GT(packets, 200000);
    EXPECT_LT(packets, 260000);
    // IN and NAK would each make up half of the packets if there were no SOFs; 800 SOFs are at
    // most 0.4 percent of over 200000 packets, so 45 percent leaves ample room. The product is
    // taken before the division to keep the integer result exact to one packet.
    EXPECT_GT(pids[usbdk::Pid::Nak], packets * 45 / 100);
    EXPECT_GT(pids[usbdk::Pid::In], packets * 45 / 100);
}

TEST(TrafficScenario, ResetsAndSuspendsLastLongEnoughToBeReported) {
    const BusTimeline timeline =
        TrafficScenario::Make(ScenarioId::BusResetAndSuspend, 2, Milliseconds(1500));
    BusTime resetStart{-1};
    BusTime suspendStart{-1};
    int resets = 0;
    int suspends = 0;
    for (const auto& item : timeline) {
        switch (item.kind) {
        case BusItemKind::ResetBegins:
            resetStart = item.time;
            break;
        case BusItemKind::ResetEnds:
            // The shortest reset allowed here is exactly 10 ms, while a suspend must last longer
            // than 3 ms.
            EXPECT_GE(item.time - resetStart, Milliseconds(10));
            ++resets;
            break;
        case BusItemKind::SuspendBegins:
            suspendStart = item.time;
            break;
        case BusItemKind::SuspendEnds:
            EXPECT_GT(item.time - suspendStart, Milliseconds(3));
            ++suspends;
            break;
        default:
            break;
        }
    }
    // Minimum counts, so that the length checks above can't pass merely because the timeline holds
    // no resets or suspends.
    EXPECT_GE(resets, 3);
    EXPECT_GE(suspends, 2);
}

} // namespace
