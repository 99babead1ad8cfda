#pragma once

// Ends a hardware recording from inside its capture stream: asks the unit to stop capturing and
// reports why through the recording's status callback. Owned by the Kestrel A1 and Meridian B2
// stream decoders and called on their acquisition thread.

#include "usbdk/StatusCallback.h"

class StopCaptureSender;

class RecordingEndReporter {
public:
    // Takes the recording's status callback with context (the callback may be null) and the
    // unit's stop-capture request (may be null when no unit is attached).
    void PrepareRecording(usbdk::StatusCallback callback, void* context,
                          StopCaptureSender* stopSender);

    // Sends the stop-capture request, then reports status unless it is NoError. A CPnpException
    // of the request passes, and the status is then not reported.
    void End(usbdk::AnalyzerStatus status);

private:
    usbdk::StatusCallback callback_ = nullptr;
    void* context_ = nullptr;
    StopCaptureSender* stopSender_ = nullptr;
};
