/*
 * Serves its one item through the base class's choice helpers, handing them the table and a
 * pointer to the record byte. Both methods drop the helper's bool: a failed write changes nothing,
 * and a failed read returns the still empty text.
 */
#include "hw/trigger/RecordingBinder.h"

namespace {

using Item = SettingGroupBinder::ChoiceItem;

constexpr Item kItems[] = {
    {L"Initial Recording State", ByteBits(0, 0, 1), false},
};

} // namespace

void RecordingBinder::SetValue(std::wstring_view itemName, std::wstring_view valueText,
                               const SettingDescriptor& descriptor) {
    SetChoiceItem(kItems, first_, itemName, valueText, descriptor);
}

std::wstring RecordingBinder::GetValueText(std::wstring_view itemName,
                                           const SettingDescriptor& descriptor) const {
    std::wstring text;
    GetChoiceItemText(kItems, first_, itemName, descriptor, text);
    return text;
}
