#pragma once

// One happening on a simulated USB link, as an analyzer unit would see it: a packet with its
// speed, a bus event, or a condition of the unit itself that its capture stream reports. The
// traffic model produces BusItems in time order; each family's stream encoder turns them into
// that family's capture stream.

#include <chrono>
#include <cstdint>
#include <vector>

#include "usbdk/PacketBytes.h"
#include "usbdk/UsbSpeed.h"

// Picoseconds since the simulated bus started.
using BusTime = std::chrono::duration<std::int64_t, std::pico>;

enum class BusItemKind : std::uint8_t {
    Packet,
    ResetBegins, // SE0 driven by the host
    ResetEnds,
    SuspendBegins, // the bus went idle
    SuspendEnds,   // resume signalling ended
    KeepAlive,     // low-speed end-of-packet marking a frame
    PowerOn,
    PowerOff,
    HighSpeedHandshake, // the chirp sequence ended; result holds its two outcome bits
    SingleEndedOne,
    // Conditions of the unit, reported in its stream; they end a recording.
    Overflow,
    SameHostController,
    EndOfCapture,
};

struct BusItem {
    BusTime time{0};
    BusItemKind kind = BusItemKind::Packet;
    usbdk::UsbSpeed speed = usbdk::UsbSpeed::NotSet; // packets: Low, Full or High
    std::uint8_t result = 0;                         // HighSpeedHandshake: 0..3
    usbdk::PacketBytes bytes;                        // packets: PID byte first
};

using BusTimeline = std::vector<BusItem>;
