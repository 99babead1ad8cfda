// Binds the Token Packets items to offsets 8-11 of the trigger record.
#pragma once

#include "hw/trigger/SettingGroupBinder.h"

class TokenPacketBinder final : public SettingGroupBinder {
public:
    explicit TokenPacketBinder(TriggerConfiguration& record) : first_(&record.tokenPids) {}

    void SetValue(std::wstring_view itemName, std::wstring_view valueText,
                  const SettingDescriptor& descriptor) override;
    std::wstring GetValueText(std::wstring_view itemName,
                              const SettingDescriptor& descriptor) const override;

private:
    std::uint8_t* first_;
};
