/*
 * Reads decimal and hexadecimal numbers from text that need not end in a null. Both readers skip
 * white space and a sign through one helper, then take digits until something else appears.
 * Nothing is reported as an error, so a caller cannot tell text without digits from a real zero.
 */
#include "hw/trigger/ValueNumbers.h"

#include <cstddef>
#include <limits>

namespace {

bool IsSpace(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\v' || c == L'\f' || c == L'\r';
}

int HexDigit(wchar_t c) {
    if (c >= L'0' && c <= L'9') {
        return c - L'0';
    }
    if (c >= L'a' && c <= L'f') {
        return c - L'a' + 10;
    }
    if (c >= L'A' && c <= L'F') {
        return c - L'A' + 10;
    }
    return -1;
}

// Skips white space and reads an optional sign; returns the position after them.
std::size_t SkipSpaceAndSign(std::wstring_view text, bool& negative) {
    std::size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) {
        ++i;
    }
    negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
        negative = text[i] == L'-';
        ++i;
    }
    return i;
}

} // namespace

std::int32_t ParseDecimal(std::wstring_view text) {
    bool negative = false;
    std::size_t i = SkipSpaceAndSign(text, negative);
    // Accumulate the magnitude with a ceiling just above the 32-bit range.
    constexpr std::int64_t kCeiling = std::int64_t{1} << 32;
    std::int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        magnitude = magnitude * 10 + (text[i] - L'0');
        // Clamping after each digit keeps the next product within 64 bits however long the text
        // is. The ceiling lies outside the 32-bit range with either sign, so "-99999999999" is
        // held at -4294967296 and then returned as -2147483648.
        if (magnitude > kCeiling) {
            magnitude = kCeiling;
        }
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<std::int32_t>::max()) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (value < std::numeric_limits<std::int32_t>::min()) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(value);
}

std::uint32_t ParseHexadecimal(std::wstring_view text) {
    bool negative = false;
    std::size_t i = SkipSpaceAndSign(text, negative);
    // The prefix is skipped only when a hex digit follows it. In "0xg" the 0 is read as the number
    // and the x ends it.
    if (i + 2 < text.size() && text[i] == L'0' && (text[i + 1] == L'x' || text[i + 1] == L'X') &&
        HexDigit(text[i + 2]) >= 0) {
        i += 2;
    }
    std::uint64_t value = 0;
    bool overflow = false;
    for (; i < text.size() && HexDigit(text[i]) >= 0; ++i) {
        value = value * 16 + static_cast<std::uint64_t>(HexDigit(text[i]));
        if (value > std::numeric_limits<std::uint32_t>::max()) {
            overflow = true;
            // Keeps the value small while the remaining digits are consumed; its content no longer
            // matters, because the flag decides the result.
            value &= 0xF;
        }
    }
    // Checked before the sign, so an overflowing negative number also gives 0xFFFFFFFF. In range,
    // "-10" gives 0xFFFFFFF0.
    if (overflow) {
        return std::numeric_limits<std::uint32_t>::max();
    }
    const auto result = static_cast<std::uint32_t>(value);
    return negative ? static_cast<std::uint32_t>(0u - result) : result;
}
