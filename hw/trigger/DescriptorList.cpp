/*
 * Searches the list from the front; the returned shared reference keeps the descriptor alive even
 * if the list goes away.
 */
#include "hw/trigger/DescriptorList.h"

#include "hw/trigger/ChoiceEntry.h"

SettingDescriptorRef FindDescriptor(const DescriptorList& list, std::wstring_view name) {
    for (const SettingDescriptorRef& descriptor : list.Entries()) {
        if (EqualsIgnoringAsciiCase(descriptor->GetName(), name)) {
            return descriptor;
        }
    }
    return {};
}
