/*
 * Issues handle numbers and shares ownership of the objects behind them, with one mutex around
 * each table access.
 */
#include "platform/HandleTable.h"

namespace platform {

HandleTable& HandleTable::Instance() {
    // Never destroyed: objects destroyed during static destruction still close handles.
    static auto* table = new HandleTable;
    return *table;
}

Handle HandleTable::Insert(std::shared_ptr<HandleObject> object) {
    std::lock_guard lock(mutex_);
    const Handle handle = next_;
    // Handles run 0x100, 0x104, 0x108. Removed numbers are not reissued, so a stale handle finds
    // nothing.
    next_ += 4;
    objects_.emplace(handle, std::move(object));
    return handle;
}

std::shared_ptr<HandleObject> HandleTable::Find(Handle handle) const {
    std::lock_guard lock(mutex_);
    const auto it = objects_.find(handle);
    return it == objects_.end() ? nullptr : it->second;
}

std::shared_ptr<HandleObject> HandleTable::Remove(Handle handle) {
    std::lock_guard lock(mutex_);
    const auto it = objects_.find(handle);
    if (it == objects_.end()) {
        return nullptr;
    }
    // Taking the reference out first keeps the object's destructor from running under mutex_.
    auto object = std::move(it->second);
    objects_.erase(it);
    return object;
}

} // namespace platform
