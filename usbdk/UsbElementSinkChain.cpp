/*
 * Passes elements to the front of a list of sinks, which Start links through their next pointers.
 * Stop, by contrast, calls each member directly. The list holds plain pointers, so members must
 * outlive their use here.
 */
#include "usbdk/UsbElementSinkChain.h"

namespace usbdk {

UsbElementSinkChain::~UsbElementSinkChain() = default;

void UsbElementSinkChain::Add(ChainableUsbElementSink* sink) {
    members_.push_back(sink);
}

void UsbElementSinkChain::Start() {
    // Each member learns its successor before its own Start; the last one ends the chain.
    ChainableUsbElementSink* previous = nullptr;
    for (ChainableUsbElementSink* member : members_) {
        if (previous != nullptr) {
            // For members A and B, A is linked and started when the loop reaches B; B is started
            // after the loop.
            previous->next = member;
            previous->Start();
        }
        previous = member;
    }
    if (previous != nullptr) {
        previous->next = nullptr;
        previous->Start();
    }
}

void UsbElementSinkChain::OnElement(UsbElement* element) {
    if (!members_.empty()) {
        members_.front()->OnElement(element);
    }
}

void UsbElementSinkChain::Stop() {
    for (ChainableUsbElementSink* member : members_) {
        member->Stop();
    }
}

} // namespace usbdk
