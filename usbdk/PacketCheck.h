#pragma once

// Defects found by UsbPacket::Check, as a bit set; 0 means none.

#include <cstdint>

namespace usbdk {

using PacketCheck = std::uint16_t;

enum PacketCheckBit : PacketCheck {
    CheckInvalidCategory = 0x0001,      // invalid PID byte, or no bytes at all
    CheckCrcMismatch = 0x0002,          // the carried CRC differs from the computed one
    CheckLength = 0x0004,               // length differs from the category's length
    CheckTokenEndpointMissing = 0x0008, // token shorter than 3 bytes
    CheckTokenCrcMissing = 0x0010,      // token shorter than 3 bytes
    CheckSplitHubMissing = 0x0020,      // split shorter than 2 bytes
    CheckSplitPortMissing = 0x0040,     // split shorter than 3 bytes
    CheckSplitLastByteMissing = 0x0080, // split shorter than 4 bytes
    CheckExtendedFieldMissing = 0x0100, // extended token shorter than 3 bytes
    CheckExtendedCrcMissing = 0x0200,   // extended token shorter than 3 bytes
};

} // namespace usbdk
