#pragma once

// Sends an analyzer unit its stop-capture request. The family device objects implement it; the
// capture decoders call it when the stream reports a condition that ends the recording. A failed
// request throws the device layer's CPnpException, which the decoders let through to the
// acquisition thread.

class StopCaptureSender {
public:
    virtual ~StopCaptureSender();
    virtual void SendStopCapture() = 0;
};
