/*
 * Handles its items through two tables tried in turn, the comparisons only when the choice helper
 * returns false. Offset 2 is shared by both tables: the endpoint number takes bits 0-3 and the CRC
 * choice bits 4-5, so neither field can grow without running into the other.
 */
#include "hw/trigger/TokenPacketBinder.h"

namespace {

// Offsets relative to the token PID byte (record offset 8).
constexpr SettingGroupBinder::ChoiceItem kChoices[] = {
    {L"Token IN PID", ByteBits(0, 0, 1), true},
    {L"Token OUT PID", ByteBits(0, 1, 1), true},
    {L"Token SETUP PID", ByteBits(0, 2, 1), true},
    {L"Token PING PID", ByteBits(0, 3, 1), true},
    {L"CRC", ByteBits(2, 4, 2), false},
};

constexpr SettingGroupBinder::ComparisonItem kComparisons[] = {
    {L"Device Address", ByteBits(1, 0, 7), ByteBits(3, 0, 3)},
    {L"Endpoint Number", ByteBits(2, 0, 4), ByteBits(3, 3, 3)},
};

} // namespace

void TokenPacketBinder::SetValue(std::wstring_view itemName, std::wstring_view valueText,
                                 const SettingDescriptor& descriptor) {
    // False can also mean that a choice item came with another kind of descriptor; its name is not
    // in the second table, so still nothing is written.
    if (!SetChoiceItem(kChoices, first_, itemName, valueText, descriptor)) {
        SetComparisonItem(kComparisons, first_, itemName, valueText, descriptor);
    }
}

std::wstring TokenPacketBinder::GetValueText(std::wstring_view itemName,
                                             const SettingDescriptor& descriptor) const {
    std::wstring text;
    if (!GetChoiceItemText(kChoices, first_, itemName, descriptor, text)) {
        GetComparisonItemText(kComparisons, first_, itemName, descriptor, text);
    }
    return text;
}
