#pragma once

// The two USB 2.0 checksums. Neither allocates.

#include <cstdint>

namespace usbdk {

// Token CRC (x^5 + x^2 + 1) over bitCount bits, least significant bit of each byte first.
// Returns 0..31.
std::uint8_t Crc5(const std::uint8_t* bits, std::uint32_t bitCount);

// Data CRC (x^16 + x^15 + x^2 + 1, CRC-16/USB) over length bytes; stored low byte first.
std::uint16_t Crc16(const std::uint8_t* data, std::uint32_t length);

} // namespace usbdk
