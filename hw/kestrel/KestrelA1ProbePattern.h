#pragma once

// The 16-byte pattern the Kestrel A1 acquisition thread writes to its unit (request 0xB4) at
// most every 500 ms. Only the unit's firmware examines it; the unit reports a shared host
// controller with its own stream record. No byte repeats, so ordinary traffic (descriptors,
// text, counters, fill patterns) does not carry it.

#include <array>
#include <cstdint>

inline constexpr std::array<std::uint8_t, 16> KestrelA1ProbePattern = {
    0x3B, 0xD6, 0x81, 0x4F, 0xE2, 0x17, 0x9C, 0x65, 0xA0, 0x2E, 0xF9, 0x53, 0xC4, 0x0A, 0x7D, 0xB8};
