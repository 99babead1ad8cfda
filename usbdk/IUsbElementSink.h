#pragma once

// Receiver of the elements of a recording. Not reference counted: owned by whoever made it.
// Start and Stop come from the thread that starts and stops the recording, OnElement from the
// analyzer's recording thread, one element at a time.

namespace usbdk {

class UsbElement;

class IUsbElementSink {
public:
    // A recording begins; called once before the first element.
    virtual void Start() = 0;
    // One element, in bus order; AddRef it to keep it beyond the call.
    virtual void OnElement(UsbElement* element) = 0;
    // The recording has ended; no element follows.
    virtual void Stop() = 0;
    virtual ~IUsbElementSink();
};

} // namespace usbdk
