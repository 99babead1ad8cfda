#pragma once

// What the replay tests need around a ReplayAnalyzer: a sink that keeps every element it is
// given (fed by the recording thread, read by the test), a status callback that records its
// reports, and a poll with a deadline.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Sleep.h"
#include "platform/TickCount.h"
#include "usbdk/AnalyzerStatus.h"
#include "usbdk/IUsbElementSink.h"
#include "usbdk/UsbElement.h"

namespace capture::test {

class KeepingSink : public usbdk::IUsbElementSink {
public:
    ~KeepingSink() override {
        for (auto* element : elements_) {
            element->Release();
        }
    }
    void Start() override {
        std::lock_guard lock(mutex_);
        ++starts_;
    }
    void OnElement(usbdk::UsbElement* element) override {
        element->AddRef();
        std::lock_guard lock(mutex_);
        if (starts_ == stops_) {
            ++outsideRecording_;
        }
        elements_.push_back(element);
    }
    void Stop() override {
        std::lock_guard lock(mutex_);
        ++stops_;
    }

    std::size_t Count() {
        std::lock_guard lock(mutex_);
        return elements_.size();
    }
    int Starts() {
        std::lock_guard lock(mutex_);
        return starts_;
    }
    int Stops() {
        std::lock_guard lock(mutex_);
        return stops_;
    }
    int OutsideRecording() {
        std::lock_guard lock(mutex_);
        return outsideRecording_;
    }
    // Only while no recording feeds the sink.
    const std::vector<usbdk::UsbElement*>& Elements() const { return elements_; }

private:
    std::mutex mutex_;
    std::vector<usbdk::UsbElement*> elements_;
    int starts_ = 0;
    int stops_ = 0;
    int outsideRecording_ = 0;
};

// The reports of one recording; pass the object as the callback's context.
class StatusLog {
public:
    struct Entry {
        usbdk::AnalyzerStatus code;
        std::wstring detail;
        bool hasDetail;
    };

    static void Callback(usbdk::AnalyzerStatus code, void* context, const wchar_t* detail) {
        auto* log = static_cast<StatusLog*>(context);
        std::lock_guard lock(log->mutex_);
        log->entries_.push_back({code, detail != nullptr ? detail : L"", detail != nullptr});
    }

    std::vector<Entry> Entries() {
        std::lock_guard lock(mutex_);
        return entries_;
    }

private:
    std::mutex mutex_;
    std::vector<Entry> entries_;
};

// Polls until condition holds, for at most ten seconds of the monotonic clock.
inline bool WaitFor(const std::function<bool()>& condition) {
    const std::uint32_t start = platform::MonotonicTickCount();
    while (!condition()) {
        if (platform::MonotonicTickCount() - start > 10000) {
            return false;
        }
        platform::Sleep(1);
    }
    return true;
}

} // namespace capture::test
