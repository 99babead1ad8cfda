// Throughput of a USB Meridian B2 recording in fast pacing: MeridianB2Analyzer's acquisition
// thread with its 4096 posted reads, the family-B decoder and the transaction assembler, into a
// sink that only counts. The unit replays a pre-encoded stretch of high-speed bulk traffic in a
// loop, so producing the stream costs a copy and the host code is what limits the rate.
// Figures: elements/s and MB/s of captured stream, in the steady state of a running recording.

#include "hw/meridian/MeridianB2Analyzer.h"
#include "sim/CaptureStream.h"
#include "sim/DeviceLab.h"
#include "sim/EncodedCaptureStream.h"
#include "sim/MeridianB2StreamEncoder.h"
#include "sim/TrafficScenario.h"
#include "usbdk/IUsbElementSink.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Loops over a stretch of an encoded scenario at its own byte rate and counts what it hands
// the unit; in the steady state the unit passes on what it is given.
class ReplayStream : public sim::CaptureStream {
public:
    ReplayStream(ScenarioId scenario, double stretch, std::atomic<std::uint64_t>& produced)
        : produced_(produced) {
        sim::EncodedCaptureStream<MeridianB2StreamEncoder> source(scenario, 1);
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
        produced_.fetch_add(count, std::memory_order_relaxed);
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
    std::atomic<std::uint64_t>& produced_;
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

void MeridianB2Recording(benchmark::State& state, ScenarioId scenario) {
    auto lab = std::make_shared<sim::DeviceLab>();
    lab->Install();
    std::atomic<std::uint64_t> produced{0};
    const auto unit = lab->Plug({.family = sim::Family::MeridianB2, .pacing = sim::Pacing::Fast},
                                std::make_unique<ReplayStream>(scenario, 0.25, produced));
    MeridianB2Analyzer analyzer(unit->DevicePath());
    CountingSink sink;
    constexpr std::uint64_t warmUp = 50000;
    constexpr std::uint64_t measured = 1000000;

    std::uint64_t elements = 0;
    std::uint64_t bytes = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        sink.count = 0;
        analyzer.StartRecording(&sink, nullptr, nullptr);
        // Bounded waits: a recording that ends early (it should not) ends the iteration too.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (sink.count.load() < warmUp && std::chrono::steady_clock::now() < limit) {
            std::this_thread::yield();
        }
        const auto start = std::chrono::steady_clock::now();
        const std::uint64_t elements0 = sink.count.load();
        const std::uint64_t bytes0 = produced.load();
        while (sink.count.load() < elements0 + measured &&
               std::chrono::steady_clock::now() < limit) {
            std::this_thread::yield();
        }
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        elements += sink.count.load() - elements0;
        bytes += produced.load() - bytes0;
        seconds += elapsed;
        state.SetIterationTime(elapsed);
        analyzer.StopRecording();
    }
    state.counters["elements/s"] = benchmark::Counter(static_cast<double>(elements) / seconds);
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(bytes) / seconds / 1e6);
    platform::SetDeviceDriver(nullptr);
}

BENCHMARK_CAPTURE(MeridianB2Recording, B2_HighSpeedBulkStorage, ScenarioId::HighSpeedBulkStorage)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MeridianB2Recording, B2_HighSpeedHubSplit, ScenarioId::HighSpeedHubSplit)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
