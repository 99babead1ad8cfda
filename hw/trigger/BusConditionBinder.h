// Binds the Bus Conditions items to offsets 16-17 of the trigger record.
#pragma once

#include "hw/trigger/SettingGroupBinder.h"

class BusConditionBinder final : public SettingGroupBinder {
public:
    explicit BusConditionBinder(TriggerConfiguration& record) : first_(record.busConditions) {}

    void SetValue(std::wstring_view itemName, std::wstring_view valueText,
                  const SettingDescriptor& descriptor) override;
    std::wstring GetValueText(std::wstring_view itemName,
                              const SettingDescriptor& descriptor) const override;

private:
    std::uint8_t* first_;
};
