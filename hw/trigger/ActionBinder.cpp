/*
 * Translates between the choice texts of an event source's actions and bits of one shared byte.
 * Recording control is handled by hand because its one choice spreads over three separate bits;
 * the other items go through the base class's table-driven helpers.
 */
#include "hw/trigger/ActionBinder.h"

namespace {

constexpr std::wstring_view kRecordingControl = L"Recording control";

using Item = SettingGroupBinder::ChoiceItem;

constexpr Item kItems[] = {
    {L"Trigger out", ByteBits(0, 3, 1), false},
    {L"Restart counter 0", ByteBits(0, 4, 1), false},
    {L"Restart counter 1", ByteBits(0, 5, 1), false},
};

} // namespace

void ActionBinder::SetValue(std::wstring_view itemName, std::wstring_view valueText,
                            const SettingDescriptor& descriptor) {
    if (itemName != kRecordingControl) {
        SetChoiceItem(kItems, actions_, itemName, valueText, descriptor);
        return;
    }
    // Start, stop and toggle are bits 0, 1 and 2; "No Action" (0) leaves the byte alone.
    std::int32_t value = 0;
    // Choice 3 sets bit 2 (1 << 2 = 4). The bit is added with OR, so recording bits set earlier
    // stay set.
    if (ChoiceValue(descriptor, valueText, value) && (value & 3) != 0) {
        *actions_ |= static_cast<std::uint8_t>(1u << ((value & 3) - 1));
    }
}

std::wstring ActionBinder::GetValueText(std::wstring_view itemName,
                                        const SettingDescriptor& descriptor) const {
    std::wstring text;
    if (itemName != kRecordingControl) {
        GetChoiceItemText(kItems, actions_, itemName, descriptor, text);
        return text;
    }
    const std::uint8_t actions = *actions_;
    // The lowest set bit wins: with bits 1 and 2 both set, choice 2 is shown.
    const std::int32_t value = (actions & 1) ? 1 : (actions & 2) ? 2 : (actions & 4) ? 3 : 0;
    return ChoiceValueText(descriptor, value);
}
