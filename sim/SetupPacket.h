#pragma once

// SetupPacket: the 8-byte setup record in front of every control transfer the driver
// carries (little-endian fields).

#include <cstdint>

namespace sim {

struct SetupPacket {
    std::uint8_t requestType = 0;
    std::uint8_t request = 0;
    std::uint16_t value = 0;
    std::uint16_t index = 0;
    std::uint16_t length = 0;

    static constexpr std::uint32_t Size = 8;

    bool IsIn() const { return (requestType & 0x80) != 0; }
    // Bits 6-5 of the request type: 0 standard, 1 class, 2 vendor.
    unsigned Type() const { return (requestType >> 5) & 3u; }

    static SetupPacket FromBytes(const std::uint8_t* b) {
        return SetupPacket{b[0], b[1], static_cast<std::uint16_t>(b[2] | (b[3] << 8)),
                           static_cast<std::uint16_t>(b[4] | (b[5] << 8)),
                           static_cast<std::uint16_t>(b[6] | (b[7] << 8))};
    }
};

} // namespace sim
