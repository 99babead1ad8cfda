#pragma once

// Base of every element a recording analyzer hands to its sinks: a reference-counted record
// with a kind code and a time. Producers create elements with count 1, deliver and release them.

#include <cstddef>

#include "usbdk/ElementPool.h"
#include "usbdk/RefCount.h"
#include "usbdk/UsbElementKind.h"

namespace usbdk {

class UsbElement : public RefCount {
public:
    ~UsbElement() override;

    virtual UsbElementKind GetKind() const = 0;
    // Seconds on the analyzer's time base; UnsetTime when none is set.
    virtual double GetTime() const = 0;

    // Element storage comes from the recycling ElementPool of the creating thread and goes back
    // to that of the releasing one.
    static void* operator new(std::size_t size) { return ElementPool::Allocate(size); }
    static void operator delete(void* block, std::size_t size) noexcept {
        ElementPool::Free(block, size);
    }
};

} // namespace usbdk
