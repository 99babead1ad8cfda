// A trigger item whose value is one row of a choice table.
#pragma once

#include "hw/trigger/ChoiceEntry.h"
#include "hw/trigger/SettingDescriptor.h"

class ChoiceDescriptor final : public SettingDescriptor {
public:
    ChoiceDescriptor(const wchar_t* name, const ChoiceEntry* choices, const wchar_t* help)
        : name_(name), choices_(choices), help_(help) {}

    const wchar_t* GetName() const override { return name_; }
    const ChoiceEntry* GetChoices() const { return choices_; }
    const wchar_t* GetHelp() const { return help_; }

private:
    const wchar_t* name_;
    const ChoiceEntry* choices_;
    const wchar_t* help_;
};
