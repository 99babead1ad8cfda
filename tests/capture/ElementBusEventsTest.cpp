// The bus events the writer stores for each kind of bus-event element, and that the reader's
// BusEventElements makes the same elements of them again.

#include "capture/ElementBusEvents.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "capture/BusEventElements.h"
#include "capture/BusEventSpeed.h"
#include "usbdk/UsbElements.h"

namespace capture {
namespace {

using usbdk::UsbElementKind;
using usbdk::UsbSpeed;
using E = BusEventCode;

// Elements come from the factory and are given back through Release, so a unique_ptr must not use
// plain delete on them.
struct Released {
    void operator()(usbdk::UsbElement* e) const { e->Release(); }
};
using ElementPtr = std::unique_ptr<usbdk::UsbElement, Released>;

// T must be the class the factory creates for this kind, because the static_cast is not checked.
// Callers name T explicitly: it cannot be deduced from a lambda passed as a std::function.
template <class T>
ElementPtr Make(UsbElementKind kind, const std::function<void(T&)>& fill) {
    auto* e = static_cast<T*>(usbdk::GetElementFactory().Create(static_cast<std::uint32_t>(kind)));
    fill(*e);
    return ElementPtr(e);
}

ElementPtr Reset(double time, double duration) {
    return Make<usbdk::UsbResetElement>(UsbElementKind::Reset, [&](auto& r) {
        r.time = time;
        r.duration = duration;
    });
}
ElementPtr Suspend(double time, double duration) {
    return Make<usbdk::UsbSuspendElement>(UsbElementKind::Suspend, [&](auto& s) {
        s.time = time;
        s.duration = duration;
    });
}
// State 1 means power on and 0 power off; the tables also use 255 for a state that was not set.
ElementPtr Power(double time, std::uint8_t state) {
    return Make<usbdk::UsbPowerElement>(UsbElementKind::Power, [&](auto& p) {
        p.time = time;
        p.state = state;
    });
}
// The result works as two bits: 1 for the device chirp, 2 for the host chirp, 3 for both. 255
// stands for not set and must give no events, although both low bits are set in it.
ElementPtr Handshake(double time, std::uint8_t result) {
    return Make<usbdk::UsbHighSpeedHandshakeElement>(UsbElementKind::HighSpeedHandshake,
                                                     [&](auto& h) {
                                                         h.time = time;
                                                         h.result = result;
                                                     });
}

TEST(ElementBusEventsTest, EachBusEventElementGivesItsEvents) {
    struct Case {
        const char* name;
        ElementPtr element;
        // The speed of the link the element was seen on. In this table it changes only the event
        // that closes a reset: LowSpeedJ on a low-speed link, FullSpeedJ on the others, an unknown
        // speed included.
        UsbSpeed link;
        std::vector<TimedBusEvent> expected;
    };
    // An element with a length gives an event at its start and one at its end: a reset at 1.0
    // lasting 0.25 closes at 1.25. With UnsetTime as the length the closing event is left out, so
    // no made-up end time gets into a file. A plain array is used because Case holds a unique_ptr
    // and cannot be copied out of an initializer list.
    Case cases[] = {
        {"reset, full speed",
         Reset(1.0, 0.25),
         UsbSpeed::Full,
         {{E::LineStateSe0, 1.0}, {E::BusReset, 1.0}, {E::FullSpeedJ, 1.25}}},
        {"reset, high speed",
         Reset(1.0, 0.25),
         UsbSpeed::High,
         {{E::LineStateSe0, 1.0}, {E::BusReset, 1.0}, {E::FullSpeedJ, 1.25}}},
        {"reset, speed unknown",
         Reset(1.0, 0.25),
         UsbSpeed::NotSet,
         {{E::LineStateSe0, 1.0}, {E::BusReset, 1.0}, {E::FullSpeedJ, 1.25}}},
        {"reset, low speed",
         Reset(1.0, 0.25),
         UsbSpeed::Low,
         {{E::LineStateSe0, 1.0}, {E::BusReset, 1.0}, {E::LowSpeedJ, 1.25}}},
        {"reset without its length",
         Reset(1.0, usbdk::UnsetTime),
         UsbSpeed::Full,
         {{E::LineStateSe0, 1.0}, {E::BusReset, 1.0}}},
        {"suspend", Suspend(2.0, 0.5), UsbSpeed::Full, {{E::Suspend, 2.0}, {E::Resume, 2.5}}},
        {"suspend without its length",
         Suspend(2.0, usbdk::UnsetTime),
         UsbSpeed::Full,
         {{E::Suspend, 2.0}}},
        {"keep-alive",
         Make<usbdk::UsbKeepAliveElement>(UsbElementKind::KeepAlive, [](auto& k) { k.time = 3.0; }),
         UsbSpeed::Low,
         {{E::LowSpeedKeepAlive, 3.0}}},
        {"power on", Power(4.0, 1), UsbSpeed::NotSet, {{E::VbusValid, 4.0}}},
        {"power off", Power(4.0, 0), UsbSpeed::NotSet, {{E::VbusInvalid, 4.0}}},
        {"power state not set", Power(4.0, 255), UsbSpeed::NotSet, {}},
        {"handshake, nothing seen", Handshake(5.0, 0), UsbSpeed::High, {}},
        {"handshake, device chirp",
         Handshake(5.0, 1),
         UsbSpeed::High,
         {{E::DeviceChirpValid, 5.0}}},
        {"handshake, host chirp", Handshake(5.0, 2), UsbSpeed::High, {{E::HostChirpValid, 5.0}}},
        {"handshake, both",
         Handshake(5.0, 3),
         UsbSpeed::High,
         {{E::DeviceChirpValid, 5.0}, {E::HostChirpValid, 5.0}}},
        {"handshake, result not set", Handshake(5.0, 255), UsbSpeed::High, {}},
        {"SE1",
         Make<usbdk::UsbSingleEndedOneElement>(UsbElementKind::SingleEndedOne,
                                               [](auto& s) { s.time = 6.0; }),
         UsbSpeed::Full,
         {{E::Se1, 6.0}}},
        {"a transaction is no event",
         Make<usbdk::UsbTransactionElement>(UsbElementKind::Transaction, [](auto&) {}),
         UsbSpeed::Full,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ElementEventList out;
        const std::size_t n = BusEventsOfElement(*c.element, c.link, out);
        // This has to stop the test on a mismatch, since the loop below indexes both lists up to
        // n.
        ASSERT_EQ(n, c.expected.size());
        for (std::size_t i = 0; i < n; ++i) {
            EXPECT_EQ(out[i].code, c.expected[i].code) << i;
            // Exact comparison works because sums such as 1.0 + 0.25 and 2.0 + 0.5 have no
            // rounding in binary.
            EXPECT_EQ(out[i].time, c.expected[i].time) << i;
        }
    }
}

// What the reader makes of the events again: the same element, time and length.
TEST(ElementBusEventsTest, TheReaderMakesTheSameElementsOfThem) {
    struct Case {
        const char* name;
        ElementPtr element;
        UsbSpeed link;
    };
    // Every element here gives at least one event. Those that give none, such as a handshake with
    // result 0, could not come back and would fail the size check below.
    Case cases[] = {
        {"reset", Reset(1.0, 0.0125), UsbSpeed::Full},
        {"low-speed reset", Reset(1.0, 0.0125), UsbSpeed::Low},
        {"suspend", Suspend(2.0, 0.03), UsbSpeed::High},
        {"power off", Power(4.0, 0), UsbSpeed::Full},
        {"handshake 3", Handshake(5.0, 3), UsbSpeed::High},
        {"handshake 2", Handshake(5.0, 2), UsbSpeed::High},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ElementEventList events;
        const std::size_t n = BusEventsOfElement(*c.element, c.link, events);
        // A new converter for each case, so that no half-built element carries over from the case
        // before.
        BusEventElements back;
        std::vector<usbdk::UsbElement*> made;
        for (std::size_t i = 0; i < n; ++i) {
            // Only the kind and the code are filled in; the time goes to OnEvent as a separate
            // argument, in the same unit as the element's own time.
            CaptureRecord record;
            record.kind = CaptureRecord::Kind::Event;
            record.event = events[i].code;
            back.OnEvent(record, events[i].time, made);
        }
        // Elements may be handed out by OnEvent or only here, so the result is checked after both.
        // 100.0 lies well after every event in the table.
        back.Finish(100.0, made);
        // The events of one element must fold back into one: a reset goes out as three events,
        // LineStateSe0, BusReset and the J state, and returns as a single element.
        ASSERT_EQ(made.size(), 1u);
        const usbdk::UsbElement& got = *made[0];
        EXPECT_EQ(got.GetKind(), c.element->GetKind());
        EXPECT_EQ(got.GetTime(), c.element->GetTime());
        if (got.GetKind() == UsbElementKind::Reset) {
            // The length is compared with a tolerance because only the end time is stored. Adding
            // 0.0125 to 1.0 and subtracting 1.0 again can change the last bits.
            EXPECT_NEAR(static_cast<const usbdk::UsbResetElement&>(got).duration,
                        static_cast<const usbdk::UsbResetElement&>(*c.element).duration, 1e-12);
        } else if (got.GetKind() == UsbElementKind::Suspend) {
            EXPECT_NEAR(static_cast<const usbdk::UsbSuspendElement&>(got).duration,
                        static_cast<const usbdk::UsbSuspendElement&>(*c.element).duration, 1e-12);
        } else if (got.GetKind() == UsbElementKind::Power) {
            EXPECT_EQ(static_cast<const usbdk::UsbPowerElement&>(got).state,
                      static_cast<const usbdk::UsbPowerElement&>(*c.element).state);
        } else if (got.GetKind() == UsbElementKind::HighSpeedHandshake) {
            EXPECT_EQ(static_cast<const usbdk::UsbHighSpeedHandshakeElement&>(got).result,
                      static_cast<const usbdk::UsbHighSpeedHandshakeElement&>(*c.element).result);
        }
        // The elements in made are raw pointers owned by this test, so each is released by hand.
        for (auto* e : made) {
            e->Release();
        }
    }
}

TEST(ElementBusEventsTest, SpeedsAndTheirEvents) {
    const struct {
        UsbSpeed speed;
        // The speed as a file can express it: LowPre is stored as Low, and a value outside the
        // enum, such as 7, as NotSet.
        UsbSpeed file;
        E started, changed;
    } cases[] = {
        {UsbSpeed::High, UsbSpeed::High, E::CaptureStartedHigh, E::SpeedChangedHigh},
        {UsbSpeed::Full, UsbSpeed::Full, E::CaptureStartedFull, E::SpeedChangedFull},
        {UsbSpeed::Low, UsbSpeed::Low, E::CaptureStartedLow, E::SpeedChangedLow},
        {UsbSpeed::LowPre, UsbSpeed::Low, E::CaptureStartedLow, E::SpeedChangedLow},
        {UsbSpeed::NotSet, UsbSpeed::NotSet, E::CaptureStartedAuto, E::SpeedChangedAuto},
        {static_cast<UsbSpeed>(7), UsbSpeed::NotSet, E::CaptureStartedAuto, E::SpeedChangedAuto},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.speed));
        EXPECT_EQ(FileSpeed(c.speed), c.file);
        EXPECT_EQ(CaptureStartedEvent(c.speed), c.started);
        EXPECT_EQ(SpeedChangedEvent(c.speed), c.changed);
        // And the reader reads the speed back from either.
        EXPECT_EQ(SpeedOfEvent(c.started), c.file);
        // Reading back gives the file speed and not the original one, so LowPre returns as Low.
        EXPECT_EQ(SpeedOfEvent(c.changed), c.file);
    }
}

} // namespace
} // namespace capture
