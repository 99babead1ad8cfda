// Binds the Recording item (initial recording state) to offset 58 of the trigger record.
#pragma once

#include "hw/trigger/SettingGroupBinder.h"

class RecordingBinder final : public SettingGroupBinder {
public:
    explicit RecordingBinder(TriggerConfiguration& record) : first_(&record.recording) {}

    void SetValue(std::wstring_view itemName, std::wstring_view valueText,
                  const SettingDescriptor& descriptor) override;
    std::wstring GetValueText(std::wstring_view itemName,
                              const SettingDescriptor& descriptor) const override;

private:
    std::uint8_t* first_;
};
