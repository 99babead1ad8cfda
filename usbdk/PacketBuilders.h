#pragma once

// Builders of well-formed packets (used by the simulated traffic) and the factory that turns
// raw captured bytes into a UsbPacket (used by the capture paths).

#include <cstdint>

#include "usbdk/PacketBytes.h"
#include "usbdk/UsbPacket.h"
#include "usbdk/UsbSpeed.h"

namespace usbdk {

// SOF: 0xA5, frame number (11 bits) and its CRC5. Bits above 10 are dropped.
PacketBytes MakeSofPacket(std::uint16_t frameNumber);
// Token: PID, 7-bit address, 4-bit endpoint and their CRC5. Out-of-range bits are dropped.
PacketBytes MakeTokenPacket(std::uint8_t pid, std::uint8_t address, std::uint8_t endpoint);
// Data: PID, the payload, then its CRC16 low byte first.
PacketBytes MakeDataPacket(std::uint8_t pid, const std::uint8_t* payload, std::uint32_t length);
// Handshake: the PID alone.
PacketBytes MakeHandshakePacket(std::uint8_t pid);

// A packet holding a copy of length bytes (length >= 1) with the given time, speed and flag.
inline UsbPacket CreatePacket(const std::uint8_t* data, std::uint32_t length, double time,
                              UsbSpeed speed, bool extended) {
    UsbPacket packet(PacketBytes(data, length), time, speed);
    packet.extended = extended;
    return packet;
}

} // namespace usbdk
