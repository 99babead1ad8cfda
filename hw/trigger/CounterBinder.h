// Binds the items of one counter to its match value and its EventMask of counted events.
#pragma once

#include "hw/trigger/SettingGroupBinder.h"

class CounterBinder final : public SettingGroupBinder {
public:
    CounterBinder(TriggerConfiguration& record, int counter)
        : matchValue_(record.counterMatchValues[counter]), mask_(record.counterMasks[counter]) {}

    void SetValue(std::wstring_view itemName, std::wstring_view valueText,
                  const SettingDescriptor& descriptor) override;
    std::wstring GetValueText(std::wstring_view itemName,
                              const SettingDescriptor& descriptor) const override;

private:
    std::uint8_t* matchValue_;
    std::uint8_t* mask_;
};
