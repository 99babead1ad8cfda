#pragma once

#include <array>
#include <cstdint>

namespace demo {

// The 256 zero bytes every generated data packet takes its payload from (the first N bytes for
// a payload of N bytes). Shared and never written.
inline constexpr std::size_t DemonstrationPayloadSize = 256;
extern const std::array<std::uint8_t, DemonstrationPayloadSize> DemonstrationPayload;

} // namespace demo
