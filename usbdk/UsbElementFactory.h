#pragma once

// Creates elements from their kind code. One instance per process, reached through
// GetElementFactory(); callers do not take a reference of their own.

#include <cstdint>

#include "usbdk/RefCount.h"
#include "usbdk/UsbElement.h"
#include "usbdk/UsbElementKind.h"

namespace usbdk {

class UsbElementFactory : public RefCount {
public:
    ~UsbElementFactory() override;

    // A new element of that kind with every field at its default and count 1; null when kind
    // is greater than 10.
    virtual UsbElement* Create(std::uint32_t kind);

    UsbElement* Create(UsbElementKind kind) { return Create(static_cast<std::uint32_t>(kind)); }
};

// The process-wide element factory, created on first use (thread-safe) and released at exit.
UsbElementFactory& GetElementFactory();

} // namespace usbdk
