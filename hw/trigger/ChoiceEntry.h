// One row of a trigger choice table and the lookups the binders make in such tables.
// A table is a constant array of rows ended by a row whose text is null.
#pragma once

#include <cstdint>
#include <string_view>

struct ChoiceEntry {
    std::int32_t value;
    const wchar_t* text;
};

// Value of the first row whose text equals `text`, ASCII letters compared without regard to
// case; 0 when no row matches.
std::int32_t FindChoiceValue(const ChoiceEntry* table, std::wstring_view text);

// Text of the first row whose value equals `value`; the first row's text when none does.
const wchar_t* ChoiceText(const ChoiceEntry* table, std::int32_t value);

// True when the two texts are equal with the ASCII letters folded to one case.
bool EqualsIgnoringAsciiCase(std::wstring_view a, std::wstring_view b);
