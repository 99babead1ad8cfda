// Base of the binders that map the named items of one trigger setting group onto bits of a
// TriggerConfiguration. A binder is a small value made on the stack for one group and one
// record; it points into the record and owns nothing.
#pragma once

#include "hw/trigger/BitField.h"
#include "hw/trigger/DescriptorList.h"
#include "hw/trigger/SettingDescriptor.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

class SettingGroupBinder {
public:
    // An item whose value is a row of its descriptor's choice table, stored in one bit field:
    // assigned, or (for `orOnly`) only ever adding bits.
    struct ChoiceItem {
        const wchar_t* name;
        BitField field;
        bool orOnly;
    };

    // An item whose value is a comparison text: the number and the operator fields.
    struct ComparisonItem {
        const wchar_t* name;
        BitField number;
        BitField comparisonOperator;
    };

    // Finds the item's descriptor in `list` (names compared without regard to case) and, when
    // there is one, calls SetValue with it; otherwise changes nothing.
    virtual void Apply(std::wstring_view itemName, std::wstring_view valueText,
                       const DescriptorList& list);

    // Writes the item into the record. Item names are compared exactly; an unknown name, or a
    // descriptor of another kind than the item's, changes nothing.
    virtual void SetValue(std::wstring_view itemName, std::wstring_view valueText,
                          const SettingDescriptor& descriptor) = 0;

    // The item's value text as it stands in the record; empty for an unknown item.
    virtual std::wstring GetValueText(std::wstring_view itemName,
                                      const SettingDescriptor& descriptor) const = 0;

protected:
    SettingGroupBinder() = default;
    SettingGroupBinder(const SettingGroupBinder&) = default;
    SettingGroupBinder& operator=(const SettingGroupBinder&) = default;
    ~SettingGroupBinder() = default;

    // These return false when no item of `items` has the name (or the descriptor's kind does
    // not fit), so a binder can go on with its other items.
    static bool SetChoiceItem(std::span<const ChoiceItem> items, std::uint8_t* base,
                              std::wstring_view itemName, std::wstring_view valueText,
                              const SettingDescriptor& descriptor);
    static bool GetChoiceItemText(std::span<const ChoiceItem> items, const std::uint8_t* base,
                                  std::wstring_view itemName, const SettingDescriptor& descriptor,
                                  std::wstring& text);
    static bool SetComparisonItem(std::span<const ComparisonItem> items, std::uint8_t* base,
                                  std::wstring_view itemName, std::wstring_view valueText,
                                  const SettingDescriptor& descriptor);
    static bool GetComparisonItemText(std::span<const ComparisonItem> items,
                                      const std::uint8_t* base, std::wstring_view itemName,
                                      const SettingDescriptor& descriptor, std::wstring& text);

    // The choice value of `valueText` in a choice descriptor's table; false for another kind.
    static bool ChoiceValue(const SettingDescriptor& descriptor, std::wstring_view valueText,
                            std::int32_t& value);
    // The text of `value` in a choice descriptor's table; empty for another kind.
    static std::wstring ChoiceValueText(const SettingDescriptor& descriptor, std::int32_t value);
    // The count of a range descriptor; false for another kind.
    static bool RangeCount(const SettingDescriptor& descriptor, std::int32_t& count);
};
