#pragma once

// How long a packet occupies the bus, for the shares of bus time that `lattice-capture` shows.
// Counted in high-speed bit times (1/480 MHz), in which a full-speed bit is 40 and a low-speed
// bit 320, so that sums stay exact integers: SYNC (8 bits at low and full speed, 32 at high
// speed), 8 bits per byte, and the end of packet (3 bit times at low and full speed: two of SE0
// and one of J; 8 at high speed). Bit stuffing is left out: it adds at most one bit in six, and
// it depends on the data, which a summary of a large file should not have to walk bit by bit.

#include <cstdint>

#include "usbdk/UsbSpeed.h"

namespace tools {

inline constexpr double HighSpeedBitsPerSecond = 480e6;

constexpr std::uint64_t WireBitTimes(std::uint32_t length, usbdk::UsbSpeed speed) {
    switch (speed) {
    case usbdk::UsbSpeed::High:
        return 32 + 8ull * length + 8;
    case usbdk::UsbSpeed::Low:
    case usbdk::UsbSpeed::LowPre:
        return (8 + 8ull * length + 3) * 320;
    default: // full speed, and packets of unknown speed
        return (8 + 8ull * length + 3) * 40;
    }
}

} // namespace tools
