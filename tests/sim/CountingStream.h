#pragma once

// CountingStream: a capture stream whose bytes count up (0, 1, 2, ... modulo 256) at a fixed
// number of bytes per second of bus time, so that a test can tell exactly which bytes of
// the capture each read delivered.

#include "sim/CaptureStream.h"

#include <cstdint>

namespace simtest {

class CountingStream : public sim::CaptureStream {
public:
    explicit CountingStream(double bytesPerSecond) : rate_(bytesPerSecond) {}

    void Restart() override {
        now_ = 0.0;
        produced_ = 0;
    }
    void Produce(double seconds, std::vector<std::uint8_t>& out) override {
        if (seconds <= now_) {
            return;
        }
        now_ = seconds;
        const auto target = static_cast<std::uint64_t>(seconds * rate_);
        for (; produced_ < target; ++produced_) {
            out.push_back(static_cast<std::uint8_t>(produced_));
        }
    }
    double Now() const override { return now_; }
    void AppendDataPacket(const std::uint8_t*, std::size_t, std::vector<std::uint8_t>&) override {}
    void AppendOverflow(std::vector<std::uint8_t>& out) override { out.push_back(0xFF); }
    void AppendSameHostController(std::vector<std::uint8_t>&) override {}

private:
    double rate_;
    double now_ = 0.0;
    std::uint64_t produced_ = 0;
};

} // namespace simtest
