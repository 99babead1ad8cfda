/*
 * Serves three one-bit items of a single record byte through the base class's choice helpers,
 * whose bool results are dropped because there is no second table to try.
 */
#include "hw/trigger/TriggerConnectorBinder.h"

namespace {

using Item = SettingGroupBinder::ChoiceItem;

// All rows are assigned, so a later value can clear a bit; the default byte 0x04 reads as Polarity
// 1 and the other two 0.
constexpr Item kItems[] = {
    {L"Output Enable", ByteBits(0, 0, 1), false},
    {L"Mode", ByteBits(0, 1, 1), false},
    {L"Polarity", ByteBits(0, 2, 1), false},
};

} // namespace

void TriggerConnectorBinder::SetValue(std::wstring_view itemName, std::wstring_view valueText,
                                      const SettingDescriptor& descriptor) {
    SetChoiceItem(kItems, first_, itemName, valueText, descriptor);
}

std::wstring TriggerConnectorBinder::GetValueText(std::wstring_view itemName,
                                                  const SettingDescriptor& descriptor) const {
    std::wstring text;
    GetChoiceItemText(kItems, first_, itemName, descriptor, text);
    return text;
}
