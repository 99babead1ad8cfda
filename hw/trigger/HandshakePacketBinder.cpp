/*
 * Maps the handshake PID names to the low five bits of one record byte through the inherited
 * choice helpers.
 */
#include "hw/trigger/HandshakePacketBinder.h"

namespace {

using Item = SettingGroupBinder::ChoiceItem;

constexpr Item kItems[] = {
    {L"Handshake ACK PID", ByteBits(0, 0, 1), true},
    {L"Handshake NAK PID", ByteBits(0, 1, 1), true},
    {L"Handshake STALL PID", ByteBits(0, 2, 1), true},
    {L"Handshake NYET PID", ByteBits(0, 3, 1), true},
    {L"Handshake ERR PID", ByteBits(0, 4, 1), true},
};

} // namespace

void HandshakePacketBinder::SetValue(std::wstring_view itemName, std::wstring_view valueText,
                                     const SettingDescriptor& descriptor) {
    // The helper's result is not needed, as there is no second table to try.
    SetChoiceItem(kItems, first_, itemName, valueText, descriptor);
}

std::wstring HandshakePacketBinder::GetValueText(std::wstring_view itemName,
                                                 const SettingDescriptor& descriptor) const {
    // Starts empty, so a name for which the helper writes nothing yields an empty text.
    std::wstring text;
    GetChoiceItemText(kItems, first_, itemName, descriptor, text);
    return text;
}
