// A fixed list of trigger item descriptors, looked up by name. The list holds the only
// long-lived reference to each descriptor; lookups hand out further shared references.
#pragma once

#include "hw/trigger/SettingDescriptor.h"

#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

using SettingDescriptorRef = std::shared_ptr<const SettingDescriptor>;

class DescriptorList {
public:
    DescriptorList(std::initializer_list<SettingDescriptorRef> descriptors)
        : descriptors_(descriptors) {}

    const std::vector<SettingDescriptorRef>& Entries() const { return descriptors_; }

private:
    std::vector<SettingDescriptorRef> descriptors_;
};

// First descriptor of `list` whose name equals `name` with ASCII letters compared without
// regard to case, or an empty reference.
SettingDescriptorRef FindDescriptor(const DescriptorList& list, std::wstring_view name);
