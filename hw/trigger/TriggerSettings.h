// The trigger items addressed by section, group and item name, as trigger configuration
// files name them: each (section, group) pair selects its binders over a record and the
// descriptor lists they consult.
#pragma once

#include "hw/trigger/TriggerConfiguration.h"

#include <string>
#include <string_view>
#include <vector>

struct TriggerSettingName {
    const wchar_t* section;
    const wchar_t* group;
    const wchar_t* item;
};

// Applies one item to `record`: the group's action binder is tried first (groups of the
// "External Events", "Counters" and "Sequencers" sections), then the group's own binder.
// Section and group names are exact; an unknown section or group changes nothing.
void ApplyTriggerSetting(TriggerConfiguration& record, std::wstring_view section,
                         std::wstring_view group, std::wstring_view item,
                         std::wstring_view valueText);

// The value text of one item as it stands in `record`; empty for an unknown name.
std::wstring GetTriggerSettingText(const TriggerConfiguration& record, std::wstring_view section,
                                   std::wstring_view group, std::wstring_view item);

// Every item of every group, in catalogue order.
std::vector<TriggerSettingName> AllTriggerSettings();
