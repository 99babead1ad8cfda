#pragma once

// HandleTable: the process-wide table that maps platform handles to the objects behind
// them (open device files, completion ports). Internal to platform/.

#include "platform/Handle.h"

#include <memory>
#include <mutex>
#include <unordered_map>

namespace platform {

class HandleObject {
public:
    virtual ~HandleObject() = default;
};

class HandleTable {
public:
    static HandleTable& Instance();

    Handle Insert(std::shared_ptr<HandleObject> object);
    std::shared_ptr<HandleObject> Find(Handle handle) const;
    // Removes the entry; the object lives on while another thread still uses it.
    std::shared_ptr<HandleObject> Remove(Handle handle);

    template <class T>
    std::shared_ptr<T> FindAs(Handle handle) const {
        return std::dynamic_pointer_cast<T>(Find(handle));
    }

private:
    mutable std::mutex mutex_; // guards objects_ and next_
    std::unordered_map<Handle, std::shared_ptr<HandleObject>> objects_;
    Handle next_ = 0x100;
};

} // namespace platform
