/*
 * Reads and writes the data packet criteria in two separate record areas: PID, CRC and size fields
 * reached from first_, and the pattern's value and mask bytes reached from pattern_. The pattern
 * is handled first by name; other names go to the choice table and then, if that helper returns
 * false, to the comparison table.
 */
#include "hw/trigger/DataPacketBinder.h"

#include "hw/trigger/PatternDescriptor.h"
#include "hw/trigger/PatternText.h"

#include <algorithm>

namespace {

// Offsets relative to the data PID byte (record offset 12).
constexpr SettingGroupBinder::ChoiceItem kChoices[] = {
    {L"Data DATA0 PID", ByteBits(0, 0, 1), true}, {L"Data DATA1 PID", ByteBits(0, 1, 1), true},
    {L"Data DATA2 PID", ByteBits(0, 2, 1), true}, {L"Data MDATA PID", ByteBits(0, 3, 1), true},
    {L"CRC", WordBits(1, 14, 2), false},
};

// Number in bits 0-10 and operator in bits 11-13 share the word with CRC in bits 14-15, so
// widening one would overlap its neighbour.
constexpr SettingGroupBinder::ComparisonItem kComparisons[] = {
    {L"Data Size", WordBits(1, 0, 11), WordBits(1, 11, 3)},
};

constexpr std::wstring_view kDataPattern = L"Data Pattern";
constexpr std::size_t kPatternSize = 16;
// Bit 4 of the PID byte, just above the four PID bits of kChoices.
constexpr std::uint8_t kPatternEnabled = 0x10;

} // namespace

void DataPacketBinder::SetValue(std::wstring_view itemName, std::wstring_view valueText,
                                const SettingDescriptor& descriptor) {
    if (itemName == kDataPattern) {
        if (dynamic_cast<const PatternDescriptor*>(&descriptor) == nullptr) {
            return;
        }
        std::uint8_t* masks = pattern_ + kPatternSize;
        ParsePattern(valueText, pattern_, masks, kPatternSize);
        // The flag follows the masks just parsed, so this must come after ParsePattern; masks that
        // are all zero clear it.
        const bool enabled =
            std::any_of(masks, masks + kPatternSize, [](std::uint8_t mask) { return mask != 0; });
        *first_ = static_cast<std::uint8_t>(enabled ? (*first_ | kPatternEnabled)
                                                    : (*first_ & ~kPatternEnabled));
        return;
    }
    if (!SetChoiceItem(kChoices, first_, itemName, valueText, descriptor)) {
        SetComparisonItem(kComparisons, first_, itemName, valueText, descriptor);
    }
}

std::wstring DataPacketBinder::GetValueText(std::wstring_view itemName,
                                            const SettingDescriptor& descriptor) const {
    std::wstring text;
    if (itemName == kDataPattern) {
        if (dynamic_cast<const PatternDescriptor*>(&descriptor) != nullptr) {
            text = FormatPattern(pattern_, pattern_ + kPatternSize, kPatternSize);
        }
        return text;
    }
    if (!GetChoiceItemText(kChoices, first_, itemName, descriptor, text)) {
        GetComparisonItemText(kComparisons, first_, itemName, descriptor, text);
    }
    return text;
}
