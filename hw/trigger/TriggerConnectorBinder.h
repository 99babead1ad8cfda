// Binds the Trigger Connector items (the output connector) to offset 19 of the trigger record.
#pragma once

#include "hw/trigger/SettingGroupBinder.h"

class TriggerConnectorBinder final : public SettingGroupBinder {
public:
    explicit TriggerConnectorBinder(TriggerConfiguration& record)
        : first_(&record.triggerConnector) {}

    void SetValue(std::wstring_view itemName, std::wstring_view valueText,
                  const SettingDescriptor& descriptor) override;
    std::wstring GetValueText(std::wstring_view itemName,
                              const SettingDescriptor& descriptor) const override;

private:
    std::uint8_t* first_;
};
