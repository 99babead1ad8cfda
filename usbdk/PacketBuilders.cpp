#include "usbdk/PacketBuilders.h"

#include <cstring>

#include "usbdk/UsbCrc.h"
#include "usbdk/UsbPid.h"

namespace usbdk {

namespace {

// Three-byte packet with an 11-bit field after the first byte and the field's CRC5.
PacketBytes MakeElevenBitPacket(std::uint8_t first, unsigned field) {
    const std::uint8_t fieldBytes[2] = {static_cast<std::uint8_t>(field & 0xFF),
                                        static_cast<std::uint8_t>((field >> 8) & 0x07)};
    const std::uint8_t crc = Crc5(fieldBytes, 11);
    const std::uint8_t packet[3] = {first, fieldBytes[0],
                                    static_cast<std::uint8_t>(fieldBytes[1] | (crc << 3))};
    return PacketBytes(packet, 3);
}

} // namespace

PacketBytes MakeSofPacket(std::uint16_t frameNumber) {
    // Frame numbers are 11 bits; higher bits would overwrite the CRC field.
    return MakeElevenBitPacket(Pid::Sof, frameNumber & 0x7FFu);
}

PacketBytes MakeTokenPacket(std::uint8_t pid, std::uint8_t address, std::uint8_t endpoint) {
    // Address 7 bits, endpoint 4 bits; wider values would spill into the neighbouring field.
    return MakeElevenBitPacket(pid, (address & 0x7Fu) | ((endpoint & 0x0Fu) << 7));
}

PacketBytes MakeDataPacket(std::uint8_t pid, const std::uint8_t* payload, std::uint32_t length) {
    const std::uint16_t crc = Crc16(payload, length);
    PacketBytes packet(length + 3);
    std::uint8_t* p = packet.Data();
    p[0] = pid;
    if (length > 0) {
        std::memcpy(p + 1, payload, length);
    }
    p[length + 1] = static_cast<std::uint8_t>(crc & 0xFF);
    p[length + 2] = static_cast<std::uint8_t>(crc >> 8);
    return packet;
}

PacketBytes MakeHandshakePacket(std::uint8_t pid) {
    return PacketBytes(&pid, 1);
}

} // namespace usbdk
