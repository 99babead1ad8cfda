#include "hw/common/HostControllerProbe.h"

#include <cstring>

#include "usbdk/UsbPacketCodec.h"

namespace {

// No byte repeats and none is 0xEC, the family-B escape byte, so the probe is written and
// captured without escapes; the sequence does not occur in descriptors, text or counters.
constexpr std::array<std::uint8_t, HostControllerProbe::Length> ProbePattern = {
    0x5C, 0xA7, 0x31, 0xE9, 0x0D, 0x8B, 0x72, 0xF4, 0x16,
    0xC8, 0x4E, 0x93, 0x2A, 0xB5, 0x67, 0xD1, 0x08};

} // namespace

const std::array<std::uint8_t, HostControllerProbe::Length>& HostControllerProbe::Pattern() {
    return ProbePattern;
}

bool HostControllerProbe::Matches(const std::uint8_t* packet, std::uint32_t length) {
    if (packet == nullptr || length != PacketLength ||
        std::memcmp(packet + 1, ProbePattern.data(), Length) != 0) {
        return false;
    }
    // Only a packet already carrying the pattern gets here, so the copy is rare.
    const usbdk::UsbPacket p =
        usbdk::CreatePacket(packet, length, 0.0, usbdk::UsbSpeed::NotSet, false);
    return p.Category() == usbdk::PacketCategory::Data && p.Check() == 0;
}
