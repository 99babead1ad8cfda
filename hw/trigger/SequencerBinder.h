// Binds the four event items of one sequencer to its sequence word (one event number per nibble,
// 1st event in bits 0-3) and its EventMask.
#pragma once

#include "hw/trigger/SettingGroupBinder.h"

class SequencerBinder final : public SettingGroupBinder {
public:
    SequencerBinder(TriggerConfiguration& record, int sequencer)
        : word_(record.sequenceWords[sequencer]), mask_(record.sequencerMasks[sequencer]) {}

    void SetValue(std::wstring_view itemName, std::wstring_view valueText,
                  const SettingDescriptor& descriptor) override;
    std::wstring GetValueText(std::wstring_view itemName,
                              const SettingDescriptor& descriptor) const override;

private:
    std::uint8_t* word_;
    std::uint8_t* mask_;
};
