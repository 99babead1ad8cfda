// Binds the Packet Errors items to offset 0 of the trigger record.
#pragma once

#include "hw/trigger/SettingGroupBinder.h"

class PacketErrorBinder final : public SettingGroupBinder {
public:
    explicit PacketErrorBinder(TriggerConfiguration& record) : first_(&record.packetErrors) {}

    void SetValue(std::wstring_view itemName, std::wstring_view valueText,
                  const SettingDescriptor& descriptor) override;
    std::wstring GetValueText(std::wstring_view itemName,
                              const SettingDescriptor& descriptor) const override;

private:
    std::uint8_t* first_;
};
