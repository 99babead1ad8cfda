// UsbPacket::Check: the length, field and CRC defects of one packet.

#include "usbdk/PacketCheck.h"

#include "usbdk/UsbCrc.h"
#include "usbdk/UsbPacket.h"

namespace usbdk {

namespace {

// CRC5 over the bitCount field bits from byte 1 against the value in bits 3-7 of crcByte.
PacketCheck Crc5Defect(const std::uint8_t* p, std::uint32_t bitCount, std::uint32_t crcByte) {
    // The caller must make sure p holds crcByte + 1 bytes. Both sides lie in 0..31, so they
    // compare without a mask.
    return Crc5(p + 1, bitCount) != (p[crcByte] >> 3) ? CheckCrcMismatch : 0;
}

} // namespace

PacketCheck UsbPacket::Check() const {
    const std::uint32_t length = bytes.Length();
    const std::uint8_t* p = bytes.Data();
    PacketCheck result = 0;
    switch (Category()) {
    // Category() tests the extended flag first, so an empty packet with that flag set lands in the
    // ExtendedToken case, not here.
    case PacketCategory::Invalid:
        return CheckInvalidCategory;
    case PacketCategory::Sof:
        if (length != 3) {
            result |= CheckLength;
        }
        // An overlong packet still has its first three bytes checked, so CheckLength and
        // CheckCrcMismatch can be set together.
        if (length >= 3) {
            result |= Crc5Defect(p, 11, 2);
        }
        return result;
    case PacketCategory::Token:
    case PacketCategory::ExtendedToken: {
        const bool token = Category() == PacketCategory::Token;
        if (length != 3) {
            result |= CheckLength;
        }
        if (length < 3) {
            return result | (token ? CheckTokenEndpointMissing | CheckTokenCrcMissing
                                   : CheckExtendedFieldMissing | CheckExtendedCrcMissing);
        }
        return result | Crc5Defect(p, 11, 2);
    }
    case PacketCategory::Data: {
        if (length < 3) {
            return CheckLength;
        }
        // PID and CRC take three bytes. With length 3 the payload is empty and Crc16 returns 0, so
        // C3 00 00 passes.
        const std::uint32_t payload = length - 3;
        const unsigned stored = p[length - 2] | (p[length - 1] << 8);
        return Crc16(p + 1, payload) != stored ? CheckCrcMismatch : 0;
    }
    case PacketCategory::Handshake:
        return length == 1 ? 0 : CheckLength;
    case PacketCategory::Split:
        if (length != 4) {
            result |= CheckLength;
        }
        // The missing-field bits add up: length 2 gives 0x0004 | 0x0040 | 0x0080 = 0x00C4.
        if (length < 2) {
            result |= CheckSplitHubMissing;
        }
        if (length < 3) {
            result |= CheckSplitPortMissing;
        }
        if (length < 4) {
            return result | CheckSplitLastByteMissing;
        }
        // The 19 bits are bytes 1 and 2 plus bits 0-2 of byte 3, whose upper five bits carry the
        // CRC.
        return result | Crc5Defect(p, 19, 3);
    }
    return result;
}

} // namespace usbdk
