#pragma once

// A sink that can be a member of a UsbElementSinkChain. At the end of its OnElement a derived
// sink passes the same element to next when next is not null.

#include "usbdk/IUsbElementSink.h"

namespace usbdk {

class ChainableUsbElementSink : public IUsbElementSink {
public:
    ~ChainableUsbElementSink() override;

    // The sink that follows in the chain; set by the chain at Start.
    IUsbElementSink* next = nullptr;
};

} // namespace usbdk
