#pragma once

// Conversions of the system's wide strings at the edges: UTF-8 for files and the console,
// UTF-16 (little-endian code units) for USB string descriptors and stored settings.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

std::string ToUtf8(std::wstring_view text);
// Malformed sequences become U+FFFD.
std::wstring FromUtf8(std::string_view text);

std::vector<std::uint16_t> ToUtf16(std::wstring_view text);
// Unpaired surrogates become U+FFFD.
std::wstring FromUtf16(const std::uint16_t* units, std::size_t count);

} // namespace platform
