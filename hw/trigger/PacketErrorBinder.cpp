/*
 * Maps the two packet error names to bits 0 and 1 of one record byte through the inherited choice
 * helpers.
 */
#include "hw/trigger/PacketErrorBinder.h"

namespace {

using Item = SettingGroupBinder::ChoiceItem;

constexpr Item kItems[] = {
    {L"PID Error", ByteBits(0, 0, 1), false},
    {L"Low Level Error", ByteBits(0, 1, 1), false},
};

} // namespace

void PacketErrorBinder::SetValue(std::wstring_view itemName, std::wstring_view valueText,
                                 const SettingDescriptor& descriptor) {
    SetChoiceItem(kItems, first_, itemName, valueText, descriptor);
}

std::wstring PacketErrorBinder::GetValueText(std::wstring_view itemName,
                                             const SettingDescriptor& descriptor) const {
    // An empty text is the result when the helper writes nothing.
    std::wstring text;
    GetChoiceItemText(kItems, first_, itemName, descriptor, text);
    return text;
}
