#include "hw/trigger/CounterBinder.h"

#include "hw/trigger/ValueNumbers.h"

#include <algorithm>

namespace {

constexpr std::wstring_view kEvent = L"Event";
constexpr std::wstring_view kCounterMatchValue = L"Counter Match Value";

} // namespace

void CounterBinder::SetValue(std::wstring_view itemName, std::wstring_view valueText,
                             const SettingDescriptor& descriptor) {
    if (itemName == kEvent) {
        std::int32_t bit = 0;
        if (ChoiceValue(descriptor, valueText, bit)) {
            WriteWord(mask_, static_cast<std::uint16_t>(ReadWord(mask_) | bit));
        }
    } else if (itemName == kCounterMatchValue) {
        std::int32_t count = 0;
        if (RangeCount(descriptor, count)) {
            // Values at or above the count are capped; negative values keep their low bits.
            const std::int32_t value = std::min(ParseDecimal(valueText), count - 1);
            WriteWord(matchValue_, static_cast<std::uint16_t>(value));
        }
    }
}

std::wstring CounterBinder::GetValueText(std::wstring_view itemName,
                                         const SettingDescriptor& descriptor) const {
    if (itemName == kEvent) {
        // A mask with several events is not a row of the table and reads as the first row.
        return ChoiceValueText(descriptor, ReadWord(mask_));
    }
    if (itemName == kCounterMatchValue) {
        return std::to_wstring(ReadWord(matchValue_));
    }
    return {};
}
