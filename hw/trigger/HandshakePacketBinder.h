// Binds the Handshake Packets items to offset 15 of the trigger record.
#pragma once

#include "hw/trigger/SettingGroupBinder.h"

class HandshakePacketBinder final : public SettingGroupBinder {
public:
    explicit HandshakePacketBinder(TriggerConfiguration& record) : first_(&record.handshakePids) {}

    void SetValue(std::wstring_view itemName, std::wstring_view valueText,
                  const SettingDescriptor& descriptor) override;
    std::wstring GetValueText(std::wstring_view itemName,
                              const SettingDescriptor& descriptor) const override;

private:
    std::uint8_t* first_;
};
