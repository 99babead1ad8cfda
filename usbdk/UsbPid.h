#pragma once

// PID byte values (low nibble the PID code, high nibble its complement) and their categories.

#include <cstdint>

#include "usbdk/PacketCategory.h"

namespace usbdk {

namespace Pid {
inline constexpr std::uint8_t Out = 0xE1;
inline constexpr std::uint8_t In = 0x69;
inline constexpr std::uint8_t Setup = 0x2D;
inline constexpr std::uint8_t Ping = 0xB4;
inline constexpr std::uint8_t Ext = 0xF0;
inline constexpr std::uint8_t Sof = 0xA5;
inline constexpr std::uint8_t Data0 = 0xC3;
inline constexpr std::uint8_t Data1 = 0x4B;
inline constexpr std::uint8_t Data2 = 0x87;
inline constexpr std::uint8_t MData = 0x0F;
inline constexpr std::uint8_t Ack = 0xD2;
inline constexpr std::uint8_t Nak = 0x5A;
inline constexpr std::uint8_t Stall = 0x1E;
inline constexpr std::uint8_t Nyet = 0x96;
inline constexpr std::uint8_t Err = 0x3C; // PRE at full speed
inline constexpr std::uint8_t Pre = 0x3C;
inline constexpr std::uint8_t Split = 0x78;
} // namespace Pid

// The category of a PID byte; Invalid for the 240 values that are not a PID. Inline: it runs
// for every captured packet.
inline PacketCategory CategoryOfPid(std::uint8_t pid) {
    switch (pid) {
    case Pid::Sof:
        return PacketCategory::Sof;
    case Pid::Out:
    case Pid::In:
    case Pid::Setup:
    case Pid::Ping:
    case Pid::Ext:
        return PacketCategory::Token;
    case Pid::Data0:
    case Pid::Data1:
    case Pid::Data2:
    case Pid::MData:
        return PacketCategory::Data;
    case Pid::Ack:
    case Pid::Nak:
    case Pid::Stall:
    case Pid::Nyet:
    case Pid::Err:
        return PacketCategory::Handshake;
    case Pid::Split:
        return PacketCategory::Split;
    default:
        return PacketCategory::Invalid;
    }
}

} // namespace usbdk
