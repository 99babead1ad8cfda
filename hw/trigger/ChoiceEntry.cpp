/*
 * Scans choice tables from text to value and from value to text, stopping at the row with null
 * text; a table without that row would be read past its end.
 */
#include "hw/trigger/ChoiceEntry.h"

#include <algorithm>

namespace {

wchar_t FoldAsciiCase(wchar_t c) {
    return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

} // namespace

bool EqualsIgnoringAsciiCase(std::wstring_view a, std::wstring_view b) {
    return std::ranges::equal(
        a, b, [](wchar_t x, wchar_t y) { return FoldAsciiCase(x) == FoldAsciiCase(y); });
}

std::int32_t FindChoiceValue(const ChoiceEntry* table, std::wstring_view text) {
    for (const ChoiceEntry* row = table; row->text != nullptr; ++row) {
        if (EqualsIgnoringAsciiCase(row->text, text)) {
            return row->value;
        }
    }
    // 0 can also be a row's own value, so the caller cannot tell an unmatched text from that row.
    return 0;
}

const wchar_t* ChoiceText(const ChoiceEntry* table, std::int32_t value) {
    for (const ChoiceEntry* row = table; row->text != nullptr; ++row) {
        if (row->value == value) {
            return row->text;
        }
    }
    return table->text;
}
