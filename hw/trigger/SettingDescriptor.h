// Base of the trigger item descriptors: the item's name. Descriptors are held by shared
// references that know their exact type, so the base needs no virtual destructor.
#pragma once

class SettingDescriptor {
public:
    virtual const wchar_t* GetName() const = 0;

protected:
    SettingDescriptor() = default;
    SettingDescriptor(const SettingDescriptor&) = default;
    SettingDescriptor& operator=(const SettingDescriptor&) = default;
    ~SettingDescriptor() = default;
};
