// Binds the Data Packets items to offsets 12-14 and the data pattern bytes 59-90 of the trigger
// record.
#pragma once

#include "hw/trigger/SettingGroupBinder.h"

class DataPacketBinder final : public SettingGroupBinder {
public:
    explicit DataPacketBinder(TriggerConfiguration& record)
        : first_(&record.dataPids), pattern_(record.patternValues) {}

    void SetValue(std::wstring_view itemName, std::wstring_view valueText,
                  const SettingDescriptor& descriptor) override;
    std::wstring GetValueText(std::wstring_view itemName,
                              const SettingDescriptor& descriptor) const override;

private:
    std::uint8_t* first_;
    std::uint8_t* pattern_; // 16 value bytes, then 16 mask bytes
};
