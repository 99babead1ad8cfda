#pragma once

// Numbers that users type into options and keys (the program's command line, `--unit` keys):
// one syntax everywhere, plain decimal digits with no sign, no blanks and no other base.

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// One or more digits 0-9 whose value is at most `maximum`; otherwise nullopt.
std::optional<std::uint64_t> ParseDecimal(std::string_view text, std::uint64_t maximum);

// Digits, optionally followed by a point and one or more digits ("2", "0.25"); otherwise
// nullopt. No exponent, sign, blanks, "inf" or "nan".
std::optional<double> ParseDecimalFraction(std::string_view text);

} // namespace platform
