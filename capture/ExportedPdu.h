#pragma once

// Wireshark's exported-PDU records (link type 252): big-endian tag/length/value items up to
// an end tag, then the PDU. Text events are PDUs whose protocol-name tag says "syslog".

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace capture {

inline constexpr std::uint16_t ExportedPduTagEnd = 0;
inline constexpr std::uint16_t ExportedPduTagProtocolName = 12;

struct ExportedPdu {
    std::string_view protocol; // empty when the record names none
    std::span<const std::uint8_t> payload;
};

// nullopt when an item runs past the record or the end tag is missing.
std::optional<ExportedPdu> ParseExportedPdu(std::span<const std::uint8_t> record);

} // namespace capture
