/*
 * Collects what a recording delivers so that a test can wait for it and check it afterwards.
 * RecordingSink notes elements, starts and stops, and StatusReports keeps the status callbacks.
 * Each arrival wakes a waiting test, which checks its condition again under the lock, and the
 * getters return copies that later arrivals do not change. Eventually() polls conditions that
 * nothing signals.
 */
#pragma once

// A sink and a status log for recordings: elements arrive on the acquisition thread while the
// test thread waits for them, so both are guarded by a mutex.

#include "usbdk/AnalyzerStatus.h"
#include "usbdk/IUsbElementSink.h"
#include "usbdk/UsbElement.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class RecordingSink : public usbdk::IUsbElementSink {
public:
    // Only the kind and time are copied, so no element has to outlive its OnElement() call.
    struct Seen {
        usbdk::UsbElementKind kind;
        double time;
    };

    void Start() override {
        std::lock_guard lock(mutex_);
        ++starts_;
    }
    void OnElement(usbdk::UsbElement* element) override {
        std::lock_guard lock(mutex_);
        elements_.push_back({element->GetKind(), element->GetTime()});
        // Equal counts mean no recording is open, also before the first start (0 and 0). Once set,
        // the flag stays set.
        afterStop_ = afterStop_ || stops_ == starts_;
        changed_.notify_all();
    }
    void Stop() override {
        std::lock_guard lock(mutex_);
        ++stops_;
    }

    // Waits (bounded) until `count` elements arrived; true when they did.
    bool WaitFor(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        std::unique_lock lock(mutex_);
        // Elements of earlier recordings count too, because the list is never cleared; a test that
        // reuses the sink adds the old size to its count.
        return changed_.wait_for(lock, limit, [&] { return elements_.size() >= count; });
    }
    std::vector<Seen> Elements() const {
        std::lock_guard lock(mutex_);
        return elements_;
    }
    int Starts() const {
        std::lock_guard lock(mutex_);
        return starts_;
    }
    int Stops() const {
        std::lock_guard lock(mutex_);
        return stops_;
    }
    // True when an element arrived while the sink was not started.
    bool ElementAfterStop() const {
        std::lock_guard lock(mutex_);
        return afterStop_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Seen> elements_;
    int starts_ = 0;
    int stops_ = 0;
    bool afterStop_ = false;
};

class StatusReports {
public:
    struct Report {
        usbdk::AnalyzerStatus code;
        std::wstring detail; // empty for a null detail
        bool hadDetail;
    };

    // The context must be the address of a StatusReports that outlives the recording.
    static void Callback(usbdk::AnalyzerStatus code, void* context, const wchar_t* detail) {
        auto* self = static_cast<StatusReports*>(context);
        std::lock_guard lock(self->mutex_);
        // A wstring cannot be built from null, so null is stored as empty text and hadDetail keeps
        // the difference.
        self->reports_.push_back({code, detail ? detail : L"", detail != nullptr});
        self->changed_.notify_all();
    }

    bool WaitFor(usbdk::AnalyzerStatus code,
                 std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        std::unique_lock lock(mutex_);
        // A report that came before the call also counts, until Clear() removes it.
        return changed_.wait_for(lock, limit, [&] {
            for (const auto& r : reports_) {
                if (r.code == code) {
                    return true;
                }
            }
            return false;
        });
    }
    std::vector<Report> Reports() const {
        std::lock_guard lock(mutex_);
        return reports_;
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        reports_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Report> reports_;
};

// Polls `done` (bounded) until it holds; true when it did.
inline bool Eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        // The limit is checked after a failed attempt, so the condition is tried at least once
        // even with a limit of zero.
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
