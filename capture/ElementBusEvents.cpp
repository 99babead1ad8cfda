/*
 * Turns one bus element into at most three timed bus events, chosen by the element's kind. Cases
 * that need more than the time cast to the kind's own type. Spans share one duration check for
 * their end event, and kinds without a case leave the count at zero.
 */
#include "capture/ElementBusEvents.h"

#include <cmath>

#include "usbdk/UsbElements.h"

namespace capture {

namespace {

// The end of a span, when its duration is set.
bool SpanEnd(double start, double duration, double& end) {
    // The end is written only on success. Zero passes and puts the end at the start; NaN and
    // infinity are refused by isfinite.
    if (duration == usbdk::UnsetTime || !std::isfinite(duration) || duration < 0.0) {
        return false;
    }
    end = start + duration;
    return true;
}

} // namespace

std::size_t BusEventsOfElement(const usbdk::UsbElement& element, usbdk::UsbSpeed linkSpeed,
                               ElementEventList& out) {
    std::size_t n = 0;
    // Does not check bounds: a reset is the largest case, with three events for three slots, so a
    // kind with more needs a larger ElementEventList.
    const auto add = [&](BusEventCode code, double time) { out[n++] = {code, time}; };
    double end = 0.0;
    switch (element.GetKind()) {
    case usbdk::UsbElementKind::Reset: {
        const auto& reset = static_cast<const usbdk::UsbResetElement&>(element);
        add(BusEventCode::LineStateSe0, reset.time);
        add(BusEventCode::BusReset, reset.time);
        // A reset at 1.0 s lasting 0.05 s on a low-speed link yields SE0 and bus reset at 1.0,
        // then low-speed J at 1.05.
        if (SpanEnd(reset.time, reset.duration, end)) {
            const bool low =
                linkSpeed == usbdk::UsbSpeed::Low || linkSpeed == usbdk::UsbSpeed::LowPre;
            add(low ? BusEventCode::LowSpeedJ : BusEventCode::FullSpeedJ, end);
        }
        break;
    }
    case usbdk::UsbElementKind::Suspend: {
        const auto& suspend = static_cast<const usbdk::UsbSuspendElement&>(element);
        add(BusEventCode::Suspend, suspend.time);
        if (SpanEnd(suspend.time, suspend.duration, end)) {
            add(BusEventCode::Resume, end);
        }
        break;
    }
    case usbdk::UsbElementKind::KeepAlive:
        add(BusEventCode::LowSpeedKeepAlive, element.GetTime());
        break;
    case usbdk::UsbElementKind::Power: {
        const auto state = static_cast<const usbdk::UsbPowerElement&>(element).state;
        if (state == usbdk::UsbPowerElement::PowerOn) {
            add(BusEventCode::VbusValid, element.GetTime());
        } else if (state == usbdk::UsbPowerElement::PowerOff) {
            add(BusEventCode::VbusInvalid, element.GetTime());
        }
        break;
    }
    case usbdk::UsbElementKind::HighSpeedHandshake: {
        const auto result = static_cast<const usbdk::UsbHighSpeedHandshakeElement&>(element).result;
        // Values above 3 give nothing, whatever their low bits; 3 gives both events, 2 only the
        // host's.
        if (result <= 3) {
            if ((result & 1) != 0) {
                add(BusEventCode::DeviceChirpValid, element.GetTime());
            }
            if ((result & 2) != 0) {
                add(BusEventCode::HostChirpValid, element.GetTime());
            }
        }
        break;
    }
    case usbdk::UsbElementKind::SingleEndedOne:
        add(BusEventCode::Se1, element.GetTime());
        break;
    default:
        break;
    }
    return n;
}

} // namespace capture
