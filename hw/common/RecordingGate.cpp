#include "hw/common/RecordingGate.h"

void RecordingGate::Open(usbdk::StatusCallback callback, void* context) {
    std::lock_guard lock(mutex_);
    callback_ = callback;
    context_ = context;
    open_ = true;
    producing_ = false;
    held_.clear();
}

void RecordingGate::Close() {
    std::unique_lock lock(mutex_);
    open_ = false;
    sectionEnded_.wait(lock, [this] { return !producing_; });
}

bool RecordingGate::EnterProduce() {
    std::lock_guard lock(mutex_);
    producing_ = open_;
    return producing_;
}

void RecordingGate::LeaveProduce() {
    {
        std::lock_guard lock(mutex_);
        producing_ = false;
    }
    sectionEnded_.notify_all();
    std::vector<HeldReport> held;
    held.swap(held_);
    for (const HeldReport& report : held) {
        Report(report.status, report.hasDetail ? report.detail.c_str() : nullptr);
    }
}

void RecordingGate::Report(usbdk::AnalyzerStatus status, const wchar_t* detail) {
    {
        std::lock_guard lock(mutex_);
        if (producing_) {
            // A callback may wait for a long time (a message box); inside a section it would
            // hold up a Close that waits for the section.
            held_.push_back({status, detail != nullptr ? detail : L"", detail != nullptr});
            return;
        }
        if (!open_ || callback_ == nullptr) {
            return;
        }
    }
    callback_(status, context_, detail);
}
