/*
 * Holds the callback, context and sender of the current recording; PrepareRecording replaces all
 * three together, and End uses the latest set.
 */
#include "hw/common/RecordingEndReporter.h"

#include "hw/common/StopCaptureSender.h"

void RecordingEndReporter::PrepareRecording(usbdk::StatusCallback callback, void* context,
                                            StopCaptureSender* stopSender) {
    callback_ = callback;
    context_ = context;
    stopSender_ = stopSender;
}

void RecordingEndReporter::End(usbdk::AnalyzerStatus status) {
    if (stopSender_ != nullptr) {
        stopSender_->SendStopCapture();
    }
    // NoError is an end without a report, though the unit was still asked to stop.
    if (status != usbdk::AnalyzerStatus::NoError && callback_ != nullptr) {
        callback_(status, context_, nullptr);
    }
}
