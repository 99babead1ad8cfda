// A trigger item whose value is a number from 0 to count - 1.
#pragma once

#include "hw/trigger/SettingDescriptor.h"

#include <cstdint>

class RangeDescriptor final : public SettingDescriptor {
public:
    RangeDescriptor(const wchar_t* name, const wchar_t* help, std::int32_t count)
        : name_(name), help_(help), count_(count) {}

    const wchar_t* GetName() const override { return name_; }
    const wchar_t* GetHelp() const { return help_; }
    std::int32_t GetCount() const { return count_; }

private:
    const wchar_t* name_;
    const wchar_t* help_;
    std::int32_t count_;
};
