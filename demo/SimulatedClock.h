#pragma once

#include "usbdk/PacketBytes.h"
#include "usbdk/UsbPacket.h"

namespace demo {

// The time base of every packet the demonstration analyzer generates, in seconds. Set to 0.0
// at the start of every frame, so each time is measured from the start of its own frame.
// Touched only by the generator thread (one demonstration recording at a time).
extern double SimulatedClock;

// Makes a full-speed packet of the given bytes at the current SimulatedClock, then advances the
// clock by the packet's bus time (one byte longer than its content, 12 Mb/s) plus a 2 us gap.
usbdk::UsbPacket TimedPacket(usbdk::PacketBytes bytes);

} // namespace demo
