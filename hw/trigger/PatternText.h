// The value text of the data pattern item: up to n pairs "value;mask" of hexadecimal bytes,
// such as "12;F0 34;FF", or "Don't Care" for a pattern with no mask bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Clears the n value and n mask bytes, then fills them pair by pair from `text`; each value
// is stored AND-ed with its mask. Reading stops at the first incomplete pair.
void ParsePattern(std::wstring_view text, std::uint8_t* values, std::uint8_t* masks, std::size_t n);

// "Don't Care" when all n masks are 0, otherwise all n pairs as "VV;MM" joined by blanks.
std::wstring FormatPattern(const std::uint8_t* values, const std::uint8_t* masks, std::size_t n);
