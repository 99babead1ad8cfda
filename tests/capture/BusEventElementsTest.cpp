/*
 * Checks how BusEventElements turns bus events and packet times into timed elements such as
 * resets, suspends and power changes. The input is either a shared capture file, read record by
 * record, or a short made-up sequence. Both players collect after each step, copying the delivered
 * elements into plain Seen values and releasing them, so the expectations compare values only.
 * Resets and suspends are spans that arrive once their end is known, so Finish has to follow the
 * last step to close a reset still open.
 */
#include "capture/BusEventElements.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "usbdk/UsbElements.h"

namespace capture {
namespace {

using usbdk::UsbElement;
using usbdk::UsbElementKind;

// One delivered element, copied out before it is released.
struct Seen {
    UsbElementKind kind;
    double time;
    double duration = 0; // reset, suspend
    int value = -1;      // power state, handshake result
};

// The kind decides the cast, and static_cast does not check it, so a kind must match the element's
// real class. Kinds without a case keep duration 0 and value -1.
Seen Describe(UsbElement* e) {
    Seen s{e->GetKind(), e->GetTime()};
    switch (e->GetKind()) {
    case UsbElementKind::Reset:
        s.duration = static_cast<usbdk::UsbResetElement*>(e)->GetDuration();
        break;
    case UsbElementKind::Suspend:
        s.duration = static_cast<usbdk::UsbSuspendElement*>(e)->GetDuration();
        break;
    case UsbElementKind::Power:
        s.value = static_cast<usbdk::UsbPowerElement*>(e)->GetState();
        break;
    case UsbElementKind::HighSpeedHandshake:
        s.value = static_cast<usbdk::UsbHighSpeedHandshakeElement*>(e)->GetResult();
        break;
    default:
        break;
    }
    return s;
}

// Each element is read before its reference is given up, since Release may destroy it. Clearing
// `out` keeps the next call from releasing the same pointers again.
void Collect(std::vector<UsbElement*>& out, std::vector<Seen>& seen) {
    for (UsbElement* e : out) {
        seen.push_back(Describe(e));
        e->Release();
    }
    out.clear();
}

// Plays a file's records through the mapping as the replay does.
std::vector<Seen> PlayFile(const std::string& path, BusEventElements& events) {
    auto reader = CaptureFileReader::Open(path);
    RecordClock clock;
    std::vector<UsbElement*> out;
    std::vector<Seen> seen;
    CaptureRecord r;
    // Outlives the loop because Finish needs the time of the last record, whatever its kind; it
    // stays 0 for a file without records.
    double last = 0;
    while (reader->Next(r)) {
        last = clock.Seconds(r);
        if (r.kind == CaptureRecord::Kind::Event) {
            events.OnEvent(r, last, out);
        } else {
            // Only the time is passed: a packet matters here as a sign of bus activity, which can
            // end a suspend or clear an SE0.
            events.OnPacket(last, out);
        }
        Collect(out, seen);
    }
    events.Finish(last, out);
    Collect(out, seen);
    return seen;
}

// Keeps the order of delivery, so resets[0] is the first reset delivered.
std::vector<Seen> OfKind(const std::vector<Seen>& all, UsbElementKind kind) {
    std::vector<Seen> some;
    for (const Seen& s : all) {
        if (s.kind == kind) {
            some.push_back(s);
        }
    }
    return some;
}

std::string Shared(const char* file) {
    return (std::filesystem::path(LATTICE_CAPTURES_DIR) / file).string();
}

// Times below were read from the files by hand: a python3 walk over the custom blocks of
// ls-keepalive (ns since its first block) and `tshark -T fields -e frame.time_relative -e
// syslog.msg` for usb-fs-vcp.
TEST(BusEventElements, ResetsAndKeepAlivesOfTheLowSpeedCapture) {
    if (!std::filesystem::exists(Shared("ls-keepalive-divided-transaction.pcapng"))) {
        GTEST_SKIP() << "shared captures not found at " << LATTICE_CAPTURES_DIR;
    }
    BusEventElements events;
    const auto seen = PlayFile(Shared("ls-keepalive-divided-transaction.pcapng"), events);
    EXPECT_EQ(OfKind(seen, UsbElementKind::KeepAlive).size(), 1781u);
    const auto resets = OfKind(seen, UsbElementKind::Reset);
    ASSERT_EQ(resets.size(), 2u);
    // SE0 at 152482966 ns, reset event 2.5 us later, low-speed J at 207356416 ns.
    EXPECT_NEAR(resets[0].time, 0.152482966, 1e-9);
    // About 54.87 ms, counted from the SE0. Counted from the reset event it would be 2.5 us
    // shorter, far outside the tolerance of 1 ns.
    EXPECT_NEAR(resets[0].duration, 0.207356416 - 0.152482966, 1e-9);
    // No SE0 event before the second reset: it starts at the reset event, ends at the J.
    EXPECT_NEAR(resets[1].time, 0.280903216, 1e-9);
    EXPECT_NEAR(resets[1].duration, 0.335774150 - 0.280903216, 1e-9);
    // 1781 keep-alives and 2 resets: the total shows that no other kind was delivered.
    EXPECT_EQ(seen.size(), 1783u);
    EXPECT_EQ(events.Speed(), usbdk::UsbSpeed::Low);
}

TEST(BusEventElements, TextEventsOfTheFullSpeedCapture) {
    if (!std::filesystem::exists(Shared("usb-fs-vcp.pcapng"))) {
        GTEST_SKIP() << "shared captures not found at " << LATTICE_CAPTURES_DIR;
    }
    BusEventElements events;
    const auto seen = PlayFile(Shared("usb-fs-vcp.pcapng"), events);
    const auto power = OfKind(seen, UsbElementKind::Power);
    ASSERT_EQ(power.size(), 1u);
    EXPECT_EQ(power[0].value, usbdk::UsbPowerElement::PowerOn);
    EXPECT_NEAR(power[0].time, 0.0, 1e-9);
    const auto resets = OfKind(seen, UsbElementKind::Reset);
    ASSERT_EQ(resets.size(), 2u);
    // "--- Bus Reset ---" at 0 comes before its "Line state: SE0"; both lines high at
    // 3.275325200 end it.
    EXPECT_NEAR(resets[0].time, 0.0, 1e-9);
    EXPECT_NEAR(resets[0].duration, 3.275325200, 1e-9);
    // "Line state: SE0 (1.09 ms)" at 3.590746183, reset at 3.591837500, J at 3.645493566.
    EXPECT_NEAR(resets[1].time, 3.590746183, 1e-9);
    // About 54.75 ms. The start is the time of the SE0 text itself; the 1.09 ms written in it is
    // not subtracted.
    EXPECT_NEAR(resets[1].duration, 3.645493566 - 3.590746183, 1e-9);
    const auto se1 = OfKind(seen, UsbElementKind::SingleEndedOne);
    ASSERT_EQ(se1.size(), 1u);
    // The same moment ends the first reset, so one event both closes a span and gives an element
    // of its own.
    EXPECT_NEAR(se1[0].time, 3.275325200, 1e-9);
    EXPECT_EQ(seen.size(), 4u); // "Folded ..." and the other texts give nothing
    EXPECT_EQ(events.Speed(), usbdk::UsbSpeed::Full);
}

// Made-up sequences: (event code or 0 for a packet, time) in, elements out.
struct Step {
    int code; // 0: a packet
    double time;
};

struct SequenceCase {
    const char* name;
    std::vector<Step> steps;
    double end;
    std::vector<Seen> expected;
};

// Each call has its own BusEventElements, so an open reset or suspend cannot leak into the next
// case.
std::vector<Seen> Play(const std::vector<Step>& steps, double end) {
    BusEventElements events;
    std::vector<UsbElement*> out;
    std::vector<Seen> seen;
    for (const Step& s : steps) {
        if (s.code == 0) {
            events.OnPacket(s.time, out);
        } else {
            CaptureRecord r;
            r.kind = CaptureRecord::Kind::Event;
            r.event = static_cast<BusEventCode>(s.code);
            events.OnEvent(r, s.time, out);
        }
        Collect(out, seen);
    }
    events.Finish(end, out);
    Collect(out, seen);
    return seen;
}

TEST(BusEventElements, Sequences) {
    using K = UsbElementKind;
    // A step is {code, time} and an expected element {kind, time, duration, value}. In the SE0
    // case, SE0 at 1.0, reset at 1.1 and keep-alive at 1.2 give a reset dated back to 1.0 that
    // lasts 0.2, then the keep-alive. In the chirp case the device chirp at 1.001 ends the reset,
    // and the host chirp gives value 3, against 2 when it comes alone. A resume at 1.0 after a
    // suspend at 2.0 gives duration 0, not -1.
    const SequenceCase cases[] = {
        {"suspend ended by resume", {{28, 1.0}, {29, 4.0}}, 5, {{K::Suspend, 1.0, 3.0}}},
        {"suspend ended by a packet", {{28, 1.0}, {0, 2.5}}, 5, {{K::Suspend, 1.0, 1.5}}},
        {"a packet clears SE0: the reset starts at its event",
         {{12, 1.0}, {0, 1.5}, {25, 2.0}, {18, 3.0}},
         5,
         {{K::Reset, 2.0, 1.0}}},
        {"SE0 then reset then keep-alive",
         {{12, 1.0}, {25, 1.1}, {30, 1.2}},
         5,
         {{K::Reset, 1.0, 0.2}, {K::KeepAlive, 1.2}}},
        {"a reset open at the end lasts to the file's end",
         {{25, 1.0}},
         3.0,
         {{K::Reset, 1.0, 2.0}}},
        {"a reset during suspend ends it",
         {{28, 1.0}, {25, 2.0}, {16, 2.5}},
         5,
         {{K::Suspend, 1.0, 1.0}, {K::Reset, 2.0, 0.5}}},
        {"host chirp after device chirp",
         {{25, 1.0}, {26, 1.001}, {27, 1.002}},
         5,
         {{K::Reset, 1.0, 0.001, -1}, {K::HighSpeedHandshake, 1.002, 0, 3}}},
        {"host chirp alone", {{27, 1.0}}, 5, {{K::HighSpeedHandshake, 1.0, 0, 2}}},
        {"VBUS off and on",
         {{21, 1.0}, {22, 2.0}},
         5,
         {{K::Power, 1.0, 0, 0}, {K::Power, 2.0, 0, 1}}},
        {"SE1", {{20, 1.0}}, 5, {{K::SingleEndedOne, 1.0}}},
        {"ignored events", {{1, 1.0}, {4, 1.0}, {13, 1.0}, {23, 1.0}}, 5, {}},
        {"times going backwards give no negative span",
         {{28, 2.0}, {29, 1.0}},
         5,
         {{K::Suspend, 2.0, 0.0}}},
    };
    for (const SequenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto seen = Play(c.steps, c.end);
        // The loop below indexes both vectors, so the sizes must agree first. A mismatch leaves
        // the whole test, and the later cases do not run.
        ASSERT_EQ(seen.size(), c.expected.size());
        for (std::size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].kind, c.expected[i].kind) << i;
            EXPECT_NEAR(seen[i].time, c.expected[i].time, 1e-12) << i;
            EXPECT_NEAR(seen[i].duration, c.expected[i].duration, 1e-12) << i;
            // A negative expected value means unchecked. Rows that leave the value out get -1, so
            // a power or handshake row has to state its own.
            if (c.expected[i].value >= 0) {
                EXPECT_EQ(seen[i].value, c.expected[i].value) << i;
            }
        }
    }
}

TEST(BusEventElements, SpeedEventsSetTheSpeedOfWhatFollows) {
    BusEventElements events;
    std::vector<UsbElement*> out;
    EXPECT_EQ(events.Speed(), usbdk::UsbSpeed::NotSet);
    // One object goes through all the steps, so their order matters: code 11 takes the speed back
    // to NotSet, 4 sets High, and after 25, the reset, High still stands.
    const std::pair<int, usbdk::UsbSpeed> steps[] = {
        {6, usbdk::UsbSpeed::Low},     {8, usbdk::UsbSpeed::High}, {9, usbdk::UsbSpeed::Full},
        {11, usbdk::UsbSpeed::NotSet}, {4, usbdk::UsbSpeed::High}, {25, usbdk::UsbSpeed::High},
    };
    for (const auto& [code, speed] : steps) {
        CaptureRecord r;
        r.kind = CaptureRecord::Kind::Event;
        r.event = static_cast<BusEventCode>(code);
        events.OnEvent(r, 1.0, out);
        EXPECT_EQ(events.Speed(), speed) << code;
    }
    // Collect is not used here, so the test itself gives up the references it was handed.
    for (UsbElement* e : out) {
        e->Release();
    }
}

} // namespace
} // namespace capture
