// Throughput of a USB Meridian B2 recording in fast pacing: MeridianB2Analyzer's acquisition
// thread with its 4096 posted reads, the family-B decoder and the transaction assembler, into a
// sink that only counts. The unit replays a pre-encoded stretch of high-speed bulk traffic in a
// loop, so producing the stream costs a copy and the host code is what limits the rate.
// Figures: elements/s and MB/s of captured stream, in the steady state of a running recording.

#include "bench/ReplayCaptureStream.h"
#include "hw/meridian/MeridianB2Analyzer.h"
#include "sim/DeviceLab.h"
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

void MeridianB2Recording(benchmark::State& state, ScenarioId scenario) {
    auto lab = std::make_shared<sim::DeviceLab>();
    lab->Install();
    std::atomic<std::uint64_t> produced{0};
    const auto unit = lab->Plug(
        {.family = sim::Family::MeridianB2, .pacing = sim::Pacing::Fast},
        std::make_unique<ReplayCaptureStream<MeridianB2StreamEncoder>>(scenario, 0.25, &produced));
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
