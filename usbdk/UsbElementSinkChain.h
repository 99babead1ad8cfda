#pragma once

// The sink an analyzer records into: an ordered list of chainable sinks that it links at Start
// and feeds through its first member. It does not own its members.

#include <vector>

#include "usbdk/ChainableUsbElementSink.h"
#include "usbdk/IUsbElementSink.h"

namespace usbdk {

class UsbElementSinkChain : public IUsbElementSink {
public:
    ~UsbElementSinkChain() override;

    // Appends a member; members are added before the chain is handed to an analyzer.
    void Add(ChainableUsbElementSink* sink);

    // Links each member to the next one and starts them in list order.
    void Start() override;
    // Hands the element to the first member; ignored when the chain is empty.
    void OnElement(UsbElement* element) override;
    // Stops every member in list order.
    void Stop() override;

private:
    std::vector<ChainableUsbElementSink*> members_;
};

} // namespace usbdk
