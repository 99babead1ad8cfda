// A trigger item whose value is `size` value bytes, each with a mask byte.
#pragma once

#include "hw/trigger/SettingDescriptor.h"

#include <cstdint>

class PatternDescriptor final : public SettingDescriptor {
public:
    PatternDescriptor(const wchar_t* name, std::int32_t size, const wchar_t* help)
        : name_(name), size_(size), help_(help) {}

    const wchar_t* GetName() const override { return name_; }
    std::int32_t GetSize() const { return size_; }
    const wchar_t* GetHelp() const { return help_; }

private:
    const wchar_t* name_;
    std::int32_t size_;
    const wchar_t* help_;
};
