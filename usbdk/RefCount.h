#pragma once

// Intrusive, non-atomic reference count: the base of analyzers, analyzer factories, the element
// factory and every element. Objects are created with new; the last Release deletes them.

#include <cstdint>

namespace usbdk {

class RefCount {
public:
    RefCount() = default;
    // A copy is a new object: it starts without references; assignment keeps the target's count.
    RefCount(const RefCount&) {}
    RefCount& operator=(const RefCount&) { return *this; }
    virtual ~RefCount();

    void AddRef() { ++count_; }
    // Drops one reference and destroys the object when none is left; does nothing at count 0.
    void Release() {
        if (count_ != 0 && --count_ == 0) {
            delete this;
        }
    }

    std::int32_t GetRefCount() const { return count_; }

private:
    std::int32_t count_ = 0;
};

} // namespace usbdk
