// Binds the Frame Packets items to the frame criteria word at offset 1 of the trigger record.
#pragma once

#include "hw/trigger/SettingGroupBinder.h"

class FramePacketBinder final : public SettingGroupBinder {
public:
    explicit FramePacketBinder(TriggerConfiguration& record) : first_(record.frameCriteria) {}

    void SetValue(std::wstring_view itemName, std::wstring_view valueText,
                  const SettingDescriptor& descriptor) override;
    std::wstring GetValueText(std::wstring_view itemName,
                              const SettingDescriptor& descriptor) const override;

private:
    std::uint8_t* first_;
};
