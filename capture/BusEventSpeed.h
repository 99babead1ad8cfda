#pragma once

// The bus speed an event states: capture-start and speed-change events set the speed of the
// packets that follow them. The writer goes the other way, from a speed to the event.

#include <optional>

#include "capture/PcapFormat.h"
#include "usbdk/UsbSpeed.h"

namespace capture {

// The speed set by the event; NotSet for the automatic ones (the speed is no longer known);
// nullopt for events that say nothing about the speed.
std::optional<usbdk::UsbSpeed> SpeedOfEvent(BusEventCode code);

// The speed a file records for a packet's speed: LowPre is low speed on the wire, and every
// value but Low, Full and High is NotSet.
inline usbdk::UsbSpeed FileSpeed(usbdk::UsbSpeed speed) {
    switch (speed) {
    case usbdk::UsbSpeed::Low:
    case usbdk::UsbSpeed::LowPre:
        return usbdk::UsbSpeed::Low;
    case usbdk::UsbSpeed::Full:
    case usbdk::UsbSpeed::High:
        return speed;
    default:
        return usbdk::UsbSpeed::NotSet;
    }
}
// The capture-start event (4-7) and the speed-change event (8-11) of a speed; NotSet (and
// anything FileSpeed makes NotSet) gives the automatic one.
BusEventCode CaptureStartedEvent(usbdk::UsbSpeed speed);
BusEventCode SpeedChangedEvent(usbdk::UsbSpeed speed);

} // namespace capture
