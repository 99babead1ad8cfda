// Captured packet bytes through the codec: category, check and field accessors must stay within
// the packet, set only defined check bits, and every packet that checks clean must be exactly
// what the builders produce for its fields.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "usbdk/PacketBuilders.h"
#include "usbdk/UsbPacket.h"
#include "usbdk/UsbPid.h"

using namespace usbdk;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // First input byte: bit 0 is the extended flag; the rest are the packet's bytes.
    if (size < 2 || size > 4096) {
        return 0;
    }
    const bool extended = (data[0] & 1) != 0;
    const std::uint8_t* bytes = data + 1;
    const auto length = static_cast<std::uint32_t>(size - 1);
    const UsbPacket packet = CreatePacket(bytes, length, 0.0, UsbSpeed::Full, extended);

    const PacketCheck check = packet.Check();
    if ((check & 0xFC00) != 0) {
        std::abort();
    }
    (void)packet.FrameNumber();
    if (packet.StoredCrc5() > 31 || packet.ComputedCrc5() > 31) {
        std::abort();
    }
    if (check != 0) {
        return 0;
    }
    PacketBytes rebuilt;
    switch (packet.Category()) {
    case PacketCategory::Token:
        rebuilt =
            MakeTokenPacket(bytes[0], bytes[1] & 0x7F,
                            static_cast<std::uint8_t>((bytes[1] >> 7) | ((bytes[2] & 7) << 1)));
        break;
    case PacketCategory::Sof:
        rebuilt = MakeSofPacket(packet.FrameNumber());
        break;
    case PacketCategory::Data:
        rebuilt = MakeDataPacket(bytes[0], bytes + 1, length - 3);
        break;
    case PacketCategory::Handshake:
        rebuilt = MakeHandshakePacket(bytes[0]);
        break;
    default:
        return 0;
    }
    if (!(rebuilt == packet.bytes)) {
        std::abort();
    }
    return 0;
}
