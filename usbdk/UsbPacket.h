#pragma once

// One captured or generated packet: its bytes as they travel between SYNC and EOP, the time it
// began, its speed and whether its first byte is the sub-PID of an extended token.

#include <cstdint>
#include <utility>

#include "usbdk/PacketBytes.h"
#include "usbdk/PacketCategory.h"
#include "usbdk/PacketCheck.h"
#include "usbdk/UsbPid.h"
#include "usbdk/UsbSpeed.h"
#include "usbdk/UsbTime.h"

namespace usbdk {

struct UsbPacket {
    double time = UnsetTime;
    UsbSpeed speed = UsbSpeed::NotSet;
    bool extended = false;
    PacketBytes bytes;

    UsbPacket() = default;
    // Used with the packet builders; the extended flag stays clear.
    UsbPacket(PacketBytes packetBytes, double packetTime, UsbSpeed packetSpeed)
        : time(packetTime), speed(packetSpeed), bytes(std::move(packetBytes)) {}

    // A packet is present when it has at least one byte.
    bool IsPresent() const { return bytes.Length() > 0; }

    // ExtendedToken when extended is set, Invalid when empty, else the category of byte 0.
    PacketCategory Category() const {
        if (extended) {
            return PacketCategory::ExtendedToken;
        }
        return bytes.Length() == 0 ? PacketCategory::Invalid : CategoryOfPid(bytes[0]);
    }
    // Length, field and CRC defects as PacketCheck bits. Does not allocate.
    PacketCheck Check() const;
    // 11-bit frame number from bytes 1 and 2; a missing byte counts as 0.
    std::uint16_t FrameNumber() const;
    // The CRC5 carried in bits 3-7 of byte 2; 0 when shorter than 3 bytes.
    std::uint8_t StoredCrc5() const;
    // The CRC5 over the 11 bits from byte 1; 0 when shorter than 3 bytes.
    std::uint8_t ComputedCrc5() const;
};

} // namespace usbdk
