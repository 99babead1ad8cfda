#include "hw/trigger/SplitPacketBinder.h"

#include <cstdint>

namespace {

// Offsets relative to the split field byte (record offset 3).
constexpr SettingGroupBinder::ChoiceItem kChoices[] = {
    {L"Split Type", ByteBits(0, 0, 2), false},
    {L"S", ByteBits(0, 2, 2), false},
    {L"E", ByteBits(0, 4, 2), false},
    {L"CRC", ByteBits(0, 6, 2), false},
};

constexpr SettingGroupBinder::ComparisonItem kComparisons[] = {
    {L"Hub Address", ByteBits(1, 0, 7), ByteBits(3, 0, 3)},
    {L"Hub Port", ByteBits(2, 0, 7), ByteBits(3, 3, 3)},
};

constexpr std::wstring_view kEndpointType = L"Endpoint Type";
constexpr std::size_t kEndpointTypeOffset = 4;

// The endpoint type choice as one bit match per bit of the split token's two-bit ET field
// (1: the bit is 0, 2: the bit is 1): bits 0-1 for ET bit 0, bits 2-3 for ET bit 1.
constexpr std::uint8_t kEndpointTypeBits[] = {
    0x00,             // Don't Care
    0x01 | 0x01 << 2, // Control (ET 00)
    0x01 | 0x02 << 2, // Bulk (ET 10)
    0x02 | 0x02 << 2, // Interrupt (ET 11)
    0x02 | 0x01 << 2, // Isochronous (ET 01)
};

} // namespace

void SplitPacketBinder::SetValue(std::wstring_view itemName, std::wstring_view valueText,
                                 const SettingDescriptor& descriptor) {
    if (itemName == kEndpointType) {
        std::int32_t value = 0;
        if (ChoiceValue(descriptor, valueText, value)) {
            const std::uint8_t bits =
                (value >= 0 && value < 5) ? kEndpointTypeBits[value] : kEndpointTypeBits[0];
            std::uint8_t& byte = first_[kEndpointTypeOffset];
            byte = static_cast<std::uint8_t>((byte & 0xF0) | bits);
        }
        return;
    }
    if (!SetChoiceItem(kChoices, first_, itemName, valueText, descriptor)) {
        SetComparisonItem(kComparisons, first_, itemName, valueText, descriptor);
    }
}

std::wstring SplitPacketBinder::GetValueText(std::wstring_view itemName,
                                             const SettingDescriptor& descriptor) const {
    std::wstring text;
    if (itemName == kEndpointType) {
        const std::uint8_t bits = first_[kEndpointTypeOffset] & 0x0F;
        for (std::int32_t value = 0; value < 5; ++value) {
            if (kEndpointTypeBits[value] == bits) {
                return ChoiceValueText(descriptor, value);
            }
        }
        return text;
    }
    if (!GetChoiceItemText(kChoices, first_, itemName, descriptor, text)) {
        GetComparisonItemText(kComparisons, first_, itemName, descriptor, text);
    }
    return text;
}
