// Binds the Split Packets items to offsets 3-7 of the trigger record.
#pragma once

#include "hw/trigger/SettingGroupBinder.h"

class SplitPacketBinder final : public SettingGroupBinder {
public:
    explicit SplitPacketBinder(TriggerConfiguration& record) : first_(&record.splitFields) {}

    void SetValue(std::wstring_view itemName, std::wstring_view valueText,
                  const SettingDescriptor& descriptor) override;
    std::wstring GetValueText(std::wstring_view itemName,
                              const SettingDescriptor& descriptor) const override;

private:
    std::uint8_t* first_;
};
