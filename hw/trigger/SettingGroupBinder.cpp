/*
 * Does the shared work of the binders: finds an item's row by name, checks by dynamic_cast that
 * the descriptor is of the kind the row needs, and converts between value text and the row's bit
 * fields. Apply enters through the derived SetValue, which passes its own tables and base pointer
 * to the static Set helpers; the Get helpers go the opposite way, from bits to text. The helpers
 * keep no state, and the Set helpers touch the record only through the base pointer.
 */
#include "hw/trigger/SettingGroupBinder.h"

#include "hw/trigger/ChoiceDescriptor.h"
#include "hw/trigger/ComparisonText.h"
#include "hw/trigger/RangeDescriptor.h"

namespace {

// Linear search in which the first row with the name wins; the returned pointer refers into the
// caller's table and lives only as long as that does.
template <typename Item>
const Item* FindItem(std::span<const Item> items, std::wstring_view itemName) {
    for (const Item& item : items) {
        if (itemName == item.name) {
            return &item;
        }
    }
    return nullptr;
}

} // namespace

void SettingGroupBinder::Apply(std::wstring_view itemName, std::wstring_view valueText,
                               const DescriptorList& list) {
    // The reference keeps the descriptor alive for the duration of the call.
    if (const SettingDescriptorRef descriptor = FindDescriptor(list, itemName)) {
        SetValue(itemName, valueText, *descriptor);
    }
}

// Leaves `value` as it was for another kind of descriptor. True means only that there was a table
// to search: text that is not in it still gives true, with whatever FindChoiceValue returns.
bool SettingGroupBinder::ChoiceValue(const SettingDescriptor& descriptor,
                                     std::wstring_view valueText, std::int32_t& value) {
    const auto* choice = dynamic_cast<const ChoiceDescriptor*>(&descriptor);
    if (choice == nullptr) {
        return false;
    }
    value = FindChoiceValue(choice->GetChoices(), valueText);
    return true;
}

std::wstring SettingGroupBinder::ChoiceValueText(const SettingDescriptor& descriptor,
                                                 std::int32_t value) {
    const auto* choice = dynamic_cast<const ChoiceDescriptor*>(&descriptor);
    return choice == nullptr ? std::wstring()
                             : std::wstring(ChoiceText(choice->GetChoices(), value));
}

bool SettingGroupBinder::RangeCount(const SettingDescriptor& descriptor, std::int32_t& count) {
    const auto* range = dynamic_cast<const RangeDescriptor*>(&descriptor);
    if (range == nullptr) {
        return false;
    }
    count = range->GetCount();
    return true;
}

bool SettingGroupBinder::SetChoiceItem(std::span<const ChoiceItem> items, std::uint8_t* base,
                                       std::wstring_view itemName, std::wstring_view valueText,
                                       const SettingDescriptor& descriptor) {
    const ChoiceItem* item = FindItem(items, itemName);
    std::int32_t value = 0;
    // Both checks come before any write, so a false result means the record is untouched and the
    // caller may try another table.
    if (item == nullptr || !ChoiceValue(descriptor, valueText, value)) {
        return false;
    }
    // Or cannot clear a bit: after a value of 1, a later 0 leaves the bit set, whereas Assign
    // replaces the old value.
    if (item->orOnly) {
        item->field.Or(base, static_cast<std::uint32_t>(value));
    } else {
        item->field.Assign(base, static_cast<std::uint32_t>(value));
    }
    return true;
}

// Unlike SetChoiceItem, a known name with another kind of descriptor gives true and an empty text,
// so the caller does not go on to its next table.
bool SettingGroupBinder::GetChoiceItemText(std::span<const ChoiceItem> items,
                                           const std::uint8_t* base, std::wstring_view itemName,
                                           const SettingDescriptor& descriptor,
                                           std::wstring& text) {
    const ChoiceItem* item = FindItem(items, itemName);
    if (item == nullptr) {
        return false;
    }
    text = ChoiceValueText(descriptor, static_cast<std::int32_t>(item->field.Read(base)));
    return true;
}

bool SettingGroupBinder::SetComparisonItem(std::span<const ComparisonItem> items,
                                           std::uint8_t* base, std::wstring_view itemName,
                                           std::wstring_view valueText,
                                           const SettingDescriptor& descriptor) {
    const ComparisonItem* item = FindItem(items, itemName);
    std::int32_t count = 0;
    if (item == nullptr || !RangeCount(descriptor, count)) {
        return false;
    }
    // One text yields both number and operator, which live in separate fields; they are written
    // together because FormatComparison needs the matching pair to rebuild the text.
    const Comparison comparison = ParseComparison(valueText, count);
    item->number.Assign(base, static_cast<std::uint32_t>(comparison.number));
    item->comparisonOperator.Assign(base,
                                    static_cast<std::uint32_t>(comparison.comparisonOperator));
    return true;
}

bool SettingGroupBinder::GetComparisonItemText(std::span<const ComparisonItem> items,
                                               const std::uint8_t* base, std::wstring_view itemName,
                                               const SettingDescriptor& descriptor,
                                               std::wstring& text) {
    const ComparisonItem* item = FindItem(items, itemName);
    if (item == nullptr) {
        return false;
    }
    std::int32_t count = 0;
    // The name was found, so the item counts as handled; clearing drops any text the caller passed
    // in.
    if (!RangeCount(descriptor, count)) {
        text.clear();
        return true;
    }
    text = FormatComparison(count, static_cast<std::int32_t>(item->number.Read(base)),
                            static_cast<std::int32_t>(item->comparisonOperator.Read(base)));
    return true;
}
