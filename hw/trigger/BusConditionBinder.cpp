/*
 * Gives each bus condition name a single bit in two neighbouring record bytes and leaves reading
 * and writing to the inherited choice helpers, which work from first_.
 */
#include "hw/trigger/BusConditionBinder.h"

namespace {

using Item = SettingGroupBinder::ChoiceItem;

// The first ByteBits argument counts bytes from first_: eight conditions fill byte 0, and Power
// Off and Single Ended One continue at bits 0 and 1 of byte 1.
constexpr Item kItems[] = {
    {L"Start Reset", ByteBits(0, 0, 1), false},
    {L"Stop Reset", ByteBits(0, 1, 1), false},
    {L"Start Suspend", ByteBits(0, 2, 1), false},
    {L"Stop Suspend", ByteBits(0, 3, 1), false},
    {L"Keep Alive", ByteBits(0, 4, 1), false},
    {L"High Speed Handshake Success", ByteBits(0, 5, 1), false},
    {L"High Speed Handshake Failure", ByteBits(0, 6, 1), false},
    {L"Power On", ByteBits(0, 7, 1), false},
    {L"Power Off", ByteBits(1, 0, 1), false},
    {L"Single Ended One", ByteBits(1, 1, 1), false},
};

} // namespace

void BusConditionBinder::SetValue(std::wstring_view itemName, std::wstring_view valueText,
                                  const SettingDescriptor& descriptor) {
    SetChoiceItem(kItems, first_, itemName, valueText, descriptor);
}

std::wstring BusConditionBinder::GetValueText(std::wstring_view itemName,
                                              const SettingDescriptor& descriptor) const {
    std::wstring text;
    GetChoiceItemText(kItems, first_, itemName, descriptor, text);
    return text;
}
