// Binds the Trigger Conditions items (the input connector) to offset 18 of the trigger record.
#pragma once

#include "hw/trigger/SettingGroupBinder.h"

class InputTriggerBinder final : public SettingGroupBinder {
public:
    explicit InputTriggerBinder(TriggerConfiguration& record) : first_(&record.inputTrigger) {}

    void SetValue(std::wstring_view itemName, std::wstring_view valueText,
                  const SettingDescriptor& descriptor) override;
    std::wstring GetValueText(std::wstring_view itemName,
                              const SettingDescriptor& descriptor) const override;

private:
    std::uint8_t* first_;
};
