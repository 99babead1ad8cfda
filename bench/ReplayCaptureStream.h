#pragma once

// Pieces shared by the recording benchmarks: a capture stream that loops over a pre-encoded
// stretch of a scenario at its own byte rate (producing the stream costs a copy, so host code
// is what limits the rate), and a sink that only counts elements.

#include "sim/CaptureStream.h"
#include "sim/EncodedCaptureStream.h"
#include "sim/TrafficScenario.h"
#include "usbdk/IUsbElementSink.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

template <class Encoder>
class ReplayCaptureStream : public sim::CaptureStream {
public:
    // Encodes `stretch` seconds of the scenario; `produced`, when given, counts the bytes handed
    // to the unit (in the steady state the unit passes on what it is given).
    ReplayCaptureStream(ScenarioId scenario, double stretch,
                        std::atomic<std::uint64_t>* produced = nullptr)
        : produced_(produced) {
        sim::EncodedCaptureStream<Encoder> source(scenario, 1);
        source.Produce(stretch, stretch_);
        rate_ = static_cast<double>(stretch_.size()) / stretch;
    }
    void Restart() override {
        now_ = 0.0;
        position_ = 0;
    }
    void Produce(double seconds, std::vector<std::uint8_t>& out) override {
        if (seconds <= now_ || stretch_.empty()) {
            return;
        }
        auto count = static_cast<std::size_t>((seconds - now_) * rate_);
        now_ = seconds;
        if (produced_ != nullptr) {
            produced_->fetch_add(count, std::memory_order_relaxed);
        }
        while (count > 0) {
            const std::size_t take = std::min(count, stretch_.size() - position_);
            out.insert(out.end(), stretch_.begin() + static_cast<std::ptrdiff_t>(position_),
                       stretch_.begin() + static_cast<std::ptrdiff_t>(position_ + take));
            position_ = (position_ + take) % stretch_.size();
            count -= take;
        }
    }
    double Now() const override { return now_; }
    void AppendDataPacket(const std::uint8_t*, std::size_t, std::vector<std::uint8_t>&) override {}
    void AppendOverflow(std::vector<std::uint8_t>&) override {}
    void AppendSameHostController(std::vector<std::uint8_t>&) override {}

private:
    std::atomic<std::uint64_t>* produced_;
    std::vector<std::uint8_t> stretch_;
    double rate_ = 0.0;
    std::size_t position_ = 0;
    double now_ = 0.0;
};

class CountingSink : public usbdk::IUsbElementSink {
public:
    void Start() override {}
    void OnElement(usbdk::UsbElement*) override { count.fetch_add(1, std::memory_order_relaxed); }
    void Stop() override {}
    std::atomic<std::uint64_t> count{0};
};
