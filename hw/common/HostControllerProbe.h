#pragma once

// The 17-byte pattern that the family-B and family-C acquisition threads write to their unit
// twice a second. When the analyzer and the device under test hang off the same host
// controller, the unit captures its own host's write; the capture decoders recognise it as a
// DATA packet carrying exactly this payload with a correct CRC16.

#include <array>
#include <cstdint>

class HostControllerProbe {
public:
    static constexpr std::uint32_t Length = 17;
    // A DATA packet carrying the pattern: PID, payload, CRC16.
    static constexpr std::uint32_t PacketLength = Length + 3;

    static const std::array<std::uint8_t, Length>& Pattern();

    // True when the packet (PID byte first) is a DATA packet without defects whose payload
    // equals the pattern.
    static bool Matches(const std::uint8_t* packet, std::uint32_t length);
};
