/*
 * Converts a byte pattern between two arrays, values and masks, and a text of hexadecimal value
 * and mask pairs such as "12;FF 34;0F".
 */
#include "hw/trigger/PatternText.h"

#include "hw/trigger/ValueNumbers.h"

#include <algorithm>

namespace {

bool IsPatternSeparator(wchar_t c) {
    return c == L';' || c == L' ';
}

// The next field of `text` after any run of separators; empty when none is left.
std::wstring_view NextField(std::wstring_view& text) {
    std::size_t start = 0;
    while (start < text.size() && IsPatternSeparator(text[start])) {
        ++start;
    }
    std::size_t end = start;
    while (end < text.size() && !IsPatternSeparator(text[end])) {
        ++end;
    }
    const std::wstring_view field = text.substr(start, end - start);
    // Advancing the caller's view makes the next call continue behind this field; the order of
    // calls therefore decides which field is the value and which is the mask.
    text.remove_prefix(end);
    return field;
}

void AppendHexByte(std::wstring& text, std::uint8_t byte) {
    constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xF];
}

} // namespace

void ParsePattern(std::wstring_view text, std::uint8_t* values, std::uint8_t* masks,
                  std::size_t n) {
    // Clearing first leaves the bytes after a short or incomplete text at zero, which means don't
    // care.
    std::fill_n(values, n, std::uint8_t{0});
    std::fill_n(masks, n, std::uint8_t{0});
    if (text == L"Don't Care") {
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const std::wstring_view valueField = NextField(text);
        const std::wstring_view maskField = NextField(text);
        if (valueField.empty() || maskField.empty()) {
            return;
        }
        masks[i] = static_cast<std::uint8_t>(ParseHexadecimal(maskField));
        // Value bits outside the mask are dropped: 34;0F stores value 04 and mask 0F, and formats
        // back as 04;0F.
        values[i] = static_cast<std::uint8_t>(masks[i] & ParseHexadecimal(valueField));
    }
}

std::wstring FormatPattern(const std::uint8_t* values, const std::uint8_t* masks, std::size_t n) {
    // Only the masks are checked, since ParsePattern keeps no value bits where the mask is zero.
    if (std::all_of(masks, masks + n, [](std::uint8_t mask) { return mask == 0; })) {
        return L"Don't Care";
    }
    std::wstring text;
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) {
            text += L' ';
        }
        AppendHexByte(text, values[i]);
        text += L';';
        AppendHexByte(text, masks[i]);
    }
    return text;
}
