/*
 * Converts between comparison texts and an operator with a number, using the operator texts of
 * ComparisonChoices both ways.
 */
#include "hw/trigger/ComparisonText.h"

#include "hw/trigger/ChoiceTables.h"
#include "hw/trigger/ValueNumbers.h"

#include <algorithm>

namespace {

constexpr std::wstring_view kMatchIf = L"Match if ";

} // namespace

Comparison ParseComparison(std::wstring_view text, std::int32_t count) {
    if (const auto at = text.find(kMatchIf); at != std::wstring_view::npos) {
        // Everything up to and including the prefix is dropped; a text without it is still tried
        // as a bare operator.
        text.remove_prefix(at + kMatchIf.size());
    }
    for (const ChoiceEntry* row = ComparisonChoices; row->text != nullptr; ++row) {
        const std::wstring_view operatorText = row->text;
        if (text.starts_with(operatorText)) {
            const std::int32_t number = ParseDecimal(text.substr(operatorText.size()));
            // With a count of 128, "Match if Less than 200" gives operator 5 and number 127; only
            // the upper end is limited here.
            return {row->value, std::min(number, count - 1)};
        }
    }
    return {0, 0};
}

std::wstring FormatComparison(std::int32_t count, std::int32_t number, std::int32_t op) {
    if (op == 0) {
        return L"Don't Care";
    }
    std::wstring text = L"Match if ";
    text += ChoiceText(ComparisonChoices, op);
    text += L' ';
    text += std::to_wstring(std::min(number, count - 1));
    return text;
}
