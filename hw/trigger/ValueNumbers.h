// Number readers of the trigger value texts, with the semantics of the standard C string
// conversions: leading white space, an optional sign, digits up to the first other character,
// no digits giving 0, and out-of-range values saturated.
#pragma once

#include <cstdint>
#include <string_view>

// Decimal value of `text`, saturated to the signed 32-bit range.
std::int32_t ParseDecimal(std::wstring_view text);

// Hexadecimal value of `text` (an optional 0x prefix is accepted), saturated to the unsigned
// 32-bit range; a minus sign negates modulo 2^32.
std::uint32_t ParseHexadecimal(std::wstring_view text);
