/*
 * Stamps packets from one running time and moves it past each of them.
 */
#include "demo/SimulatedClock.h"

#include <utility>

namespace demo {

double SimulatedClock = 0.0;

usbdk::UsbPacket TimedPacket(usbdk::PacketBytes bytes) {
    // Read before the move below, which gives the bytes away.
    const std::uint32_t length = bytes.Length();
    usbdk::UsbPacket packet(std::move(bytes), SimulatedClock, usbdk::UsbSpeed::Full);
    // A 3-byte packet takes 4 / 1500 ms, about 2.67 us, so the clock moves about 4.67 us; an empty
    // one moves it by the gap alone.
    const double busTime = length == 0 ? 0.0 : ((length + 1) / 1500.0) * 0.001;
    SimulatedClock = (SimulatedClock + busTime) + 0.000002;
    return packet;
}

} // namespace demo
