// Binds the four action items of one event source to its ActionSet byte (start, stop or toggle
// recording, trigger out, restart counter 0 or 1).
#pragma once

#include "hw/trigger/SettingGroupBinder.h"

class ActionBinder final : public SettingGroupBinder {
public:
    explicit ActionBinder(std::uint8_t* actions) : actions_(actions) {}

    void SetValue(std::wstring_view itemName, std::wstring_view valueText,
                  const SettingDescriptor& descriptor) override;
    std::wstring GetValueText(std::wstring_view itemName,
                              const SettingDescriptor& descriptor) const override;

private:
    std::uint8_t* actions_;
};
