#pragma once

// The meaning of the text events some analyzers write beside their packets ("--- Bus Reset
// ---", "Detected speed: High-Speed", "Line state: SE0 (1.09 ms)", ...).

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "capture/PcapFormat.h"
#include "usbdk/UsbSpeed.h"

namespace capture {

// The text of a syslog PDU without trailing NULs and line ends.
std::string_view TrimTextEvent(std::span<const std::uint8_t> payload);

// The code of a text with a known meaning, BusEventCode::None for any other text ("Folded 12
// empty frames", "Periodic update", ...). A J or K line state is the one of the speed the
// bus runs at (low or full).
BusEventCode CodeOfTextEvent(std::string_view text, usbdk::UsbSpeed speed);

// The length a line-state text gives in parentheses ("(1.09 ms)", "(2.17 us)"), in seconds.
std::optional<double> DurationOfTextEvent(std::string_view text);

} // namespace capture
