#pragma once

// Helpers for recording tests against simulated Kestrel A1 units: a sink that keeps every
// element and notices elements that arrive outside Start ... Stop, and a status log that the
// recording thread writes and the test thread waits on.

#include "usbdk/IUsbElementSink.h"
#include "usbdk/StatusCallback.h"
#include "usbdk/UsbElement.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace recording_test {

// Generous bound for things that happen within milliseconds, also in a sanitizer build on a
// busy machine; a test that reaches it fails.
inline constexpr auto Patience = std::chrono::seconds(60);

// Waits until condition() holds or Patience has passed; returns the last value.
template <class Condition>
bool WaitFor(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + Patience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class RecordingSink : public usbdk::IUsbElementSink {
public:
    ~RecordingSink() override {
        for (auto* e : elements_) {
            e->Release();
        }
    }
    void Start() override {
        ++starts;
        running_ = true;
    }
    void OnElement(usbdk::UsbElement* element) override {
        if (!running_) {
            ++outsideRecording;
        }
        element->AddRef();
        elements_.push_back(element);
        count_.fetch_add(1, std::memory_order_release);
    }
    void Stop() override {
        ++stops;
        running_ = false;
    }

    std::size_t Count() const { return count_.load(std::memory_order_acquire); }
    // Only once the recording thread has been joined.
    const std::vector<usbdk::UsbElement*>& Elements() const { return elements_; }

    std::atomic<int> starts{0};
    std::atomic<int> stops{0};
    std::atomic<int> outsideRecording{0};

private:
    std::atomic<bool> running_{false};
    std::atomic<std::size_t> count_{0};
    std::vector<usbdk::UsbElement*> elements_;
};

class StatusLog {
public:
    struct Report {
        usbdk::AnalyzerStatus code;
        std::wstring detail;
        bool hasDetail;
    };

    static void Callback(usbdk::AnalyzerStatus code, void* context, const wchar_t* detail) {
        auto* log = static_cast<StatusLog*>(context);
        std::lock_guard lock(log->mutex_);
        log->reports_.push_back({code, detail ? detail : L"", detail != nullptr});
    }

    std::vector<Report> Reports() const {
        std::lock_guard lock(mutex_);
        return reports_;
    }
    std::vector<usbdk::AnalyzerStatus> Codes() const {
        std::vector<usbdk::AnalyzerStatus> codes;
        for (const auto& r : Reports()) {
            codes.push_back(r.code);
        }
        return codes;
    }

private:
    mutable std::mutex mutex_; // guards reports_, written by the recording thread
    std::vector<Report> reports_;
};

} // namespace recording_test
