#pragma once

// A sink for the recording tests (demonstration, replay): keeps a reference to every element it
// receives and counts Start and Stop calls. Safe to feed from a recording thread while the test
// thread reads it.

#include "usbdk/IUsbElementSink.h"
#include "usbdk/UsbElement.h"
#include "usbdk/UsbElementKind.h"

#include <cstddef>
#include <mutex>
#include <vector>

namespace demotest {

class CollectingSink : public usbdk::IUsbElementSink {
public:
    ~CollectingSink() override { Clear(); }

    void Start() override {
        std::lock_guard lock(mutex_);
        ++starts_;
    }
    void OnElement(usbdk::UsbElement* element) override {
        element->AddRef();
        std::lock_guard lock(mutex_);
        if (stops_ > 0 || starts_ == 0) {
            ++outsideRecording_;
        }
        elements_.push_back(element);
        if (element->GetKind() == usbdk::UsbElementKind::StartOfFrame) {
            ++frames_;
        }
    }
    void Stop() override {
        std::lock_guard lock(mutex_);
        ++stops_;
    }

    std::size_t Count() {
        std::lock_guard lock(mutex_);
        return elements_.size();
    }
    std::size_t Frames() {
        std::lock_guard lock(mutex_);
        return frames_;
    }
    int Starts() {
        std::lock_guard lock(mutex_);
        return starts_;
    }
    int Stops() {
        std::lock_guard lock(mutex_);
        return stops_;
    }
    // Elements that arrived before Start or after Stop.
    int OutsideRecording() {
        std::lock_guard lock(mutex_);
        return outsideRecording_;
    }
    // Only while no recording feeds the sink.
    const std::vector<usbdk::UsbElement*>& Elements() const { return elements_; }

    void Clear() {
        std::lock_guard lock(mutex_);
        for (auto* element : elements_) {
            element->Release();
        }
        elements_.clear();
        frames_ = 0;
        starts_ = 0;
        stops_ = 0;
        outsideRecording_ = 0;
    }

private:
    std::mutex mutex_;
    std::vector<usbdk::UsbElement*> elements_;
    std::size_t frames_ = 0;
    int starts_ = 0;
    int stops_ = 0;
    int outsideRecording_ = 0;
};

} // namespace demotest
