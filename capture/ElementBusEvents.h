#pragma once

// The bus events a capture file stores for one of the kit's bus-event elements, the inverse of
// BusEventElements (what the reader makes of them again):
//
// - Reset (start, duration): line state SE0 and bus reset at its start, then at its end the
//   idle line state of the link: low-speed J on a low-speed link, full-speed J otherwise (the
//   event codes have no high-speed idle state; what matters is that the end is marked, so the
//   reset's length survives the file).
// - Suspend (start, duration): suspend at its start, resume at its end.
// - Keep-alive: low-speed keep-alive. Power: VBUS valid (on) or VBUS invalid (off).
// - High-speed handshake: its result bit 0 says the device chirped, bit 1 that the host
//   answered with its chirp (high speed reached): device chirp valid, then host chirp valid,
//   for the bits that are set, at its time. A handshake with neither bit leaves no event.
// - Single-ended one: SE1.
// A span whose duration is not set gets no end event; a state or result that is not set gives
// no event. Packet kinds give none.

#include <array>
#include <cstddef>

#include "capture/PcapFormat.h"
#include "usbdk/UsbElement.h"
#include "usbdk/UsbSpeed.h"

namespace capture {

struct TimedBusEvent {
    BusEventCode code = BusEventCode::None;
    double time = 0.0; // seconds on the element's time base
};

using ElementEventList = std::array<TimedBusEvent, 3>;

// Fills `out` in file order and returns how many it holds. `linkSpeed` is the speed of the
// packets so far (the file's speed).
std::size_t BusEventsOfElement(const usbdk::UsbElement& element, usbdk::UsbSpeed linkSpeed,
                               ElementEventList& out);

} // namespace capture
