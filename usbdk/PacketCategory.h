#pragma once

// What kind of packet a PID byte (or the extended flag) announces.

#include <cstdint>

namespace usbdk {

enum class PacketCategory : std::uint8_t {
    Sof = 0,
    Token = 1,
    Data = 2,
    Handshake = 3,
    Split = 4,
    ExtendedToken = 5,
    Invalid = 255,
};

} // namespace usbdk
