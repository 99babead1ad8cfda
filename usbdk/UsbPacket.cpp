/*
 * Reads the fields of a packet from its raw bytes, checking the length before each index.
 */
#include "usbdk/UsbPacket.h"

#include <utility>

#include "usbdk/UsbCrc.h"
#include "usbdk/UsbPid.h"

namespace usbdk {

std::uint16_t UsbPacket::FrameNumber() const {
    const std::uint32_t length = bytes.Length();
    const unsigned low = length > 1 ? bytes[1] : 0;
    const unsigned high = length > 2 ? bytes[2] : 0;
    // The mask drops the five CRC bits: bytes 1 and 2 of 34 FD give 0xFD34 & 0x7FF = 0x534.
    return static_cast<std::uint16_t>((high * 256 + low) & 0x7FF);
}

std::uint8_t UsbPacket::StoredCrc5() const {
    return bytes.Length() < 3 ? 0 : static_cast<std::uint8_t>(bytes[2] >> 3);
}

std::uint8_t UsbPacket::ComputedCrc5() const {
    return bytes.Length() < 3 ? 0 : Crc5(bytes.Data() + 1, 11);
}

} // namespace usbdk
