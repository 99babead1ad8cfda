/*
 * Reads and writes the frame packet criteria, trying the CRC choice first and the frame number
 * comparison only when the choice helper returns false.
 */
#include "hw/trigger/FramePacketBinder.h"

namespace {

constexpr SettingGroupBinder::ChoiceItem kChoices[] = {
    {L"CRC", WordBits(0, 14, 2), false},
};

// Number in bits 0-10, operator in bits 11-13, below CRC in bits 14-15: "Less than 100" is 100 +
// (5 << 11) = 0x2864.
constexpr SettingGroupBinder::ComparisonItem kComparisons[] = {
    {L"Frame Number", WordBits(0, 0, 11), WordBits(0, 11, 3)},
};

} // namespace

void FramePacketBinder::SetValue(std::wstring_view itemName, std::wstring_view valueText,
                                 const SettingDescriptor& descriptor) {
    if (!SetChoiceItem(kChoices, first_, itemName, valueText, descriptor)) {
        SetComparisonItem(kComparisons, first_, itemName, valueText, descriptor);
    }
}

std::wstring FramePacketBinder::GetValueText(std::wstring_view itemName,
                                             const SettingDescriptor& descriptor) const {
    std::wstring text;
    if (!GetChoiceItemText(kChoices, first_, itemName, descriptor, text)) {
        GetComparisonItemText(kComparisons, first_, itemName, descriptor, text);
    }
    return text;
}
