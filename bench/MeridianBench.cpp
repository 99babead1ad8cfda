// Throughput of a USB Meridian B2 recording in fast pacing: MeridianB2Analyzer's acquisition
// thread with its 4096 posted reads, the family-B decoder and the transaction assembler, into a
// sink that only counts. The unit replays a pre-encoded stretch of high-speed bulk traffic in a
// loop, so producing the stream costs a copy and the host code is what limits the rate.
// Figures: elements/s and MB/s of captured stream, in the steady state of a running recording.
// The _Saved variants put a CaptureFileWriter saving to a pcapng file in /tmp before the
// counting sink, as "--save" does; their elements/s against the plain ones is what saving
// costs the recording. _SavedToNowhere writes into a file that keeps nothing, which leaves the
// cost on the acquisition thread alone (no disk writes competing for the machine).

#include "bench/ReplayCaptureStream.h"
#include "capture/CaptureFileWriter.h"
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
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A file that takes every byte and keeps none: what saving costs the acquisition thread without
// a disk competing for the machine.
class DiscardingFile : public capture::CaptureOutputFile {
public:
    int Open(const std::string&) override { return 0; }
    long Write(const std::uint8_t*, std::size_t size) override { return static_cast<long>(size); }
    int Truncate(std::uint64_t) override { return 0; }
    int Close() override { return 0; }
};

enum class Save { No, ToFile, ToNowhere };

// Counts elements like CountingSink and, on the acquisition thread that calls it, reads that
// thread's CPU time when the count reaches `from` and `to`: the acquisition thread's own time
// per element, whatever else the machine runs.
class ThreadTimeSink : public usbdk::IUsbElementSink {
public:
    void Start() override {}
    void OnElement(usbdk::UsbElement*) override {
        const std::uint64_t n = count.fetch_add(1, std::memory_order_relaxed) + 1;
        if (n == from || n == to) {
            timespec t{};
            ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
            (n == from ? fromNs : toNs)
                .store(static_cast<std::uint64_t>(t.tv_sec) * 1000000000u +
                           static_cast<std::uint64_t>(t.tv_nsec),
                       std::memory_order_relaxed);
        }
    }
    void Stop() override {}
    std::atomic<std::uint64_t> count{0};
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    std::atomic<std::uint64_t> fromNs{0};
    std::atomic<std::uint64_t> toNs{0};
};

void MeridianB2Recording(benchmark::State& state, ScenarioId scenario, Save save = Save::No) {
    auto lab = std::make_shared<sim::DeviceLab>();
    lab->Install();
    std::atomic<std::uint64_t> produced{0};
    const auto unit = lab->Plug(
        {.family = sim::Family::MeridianB2, .pacing = sim::Pacing::Fast},
        std::make_unique<ReplayCaptureStream<MeridianB2StreamEncoder>>(scenario, 0.25, &produced));
    MeridianB2Analyzer analyzer(unit->DevicePath());
    ThreadTimeSink sink;
    constexpr std::uint64_t warmUp = 50000;
    constexpr std::uint64_t measured = 1000000;
    sink.from = warmUp;
    sink.to = warmUp + measured;
    double threadSeconds = 0.0;

    std::uint64_t elements = 0;
    std::uint64_t bytes = 0;
    double seconds = 0.0;
    const std::string path = "/tmp/lattice-bench-b2-" + std::to_string(::getpid()) + ".pcapng";
    std::uint64_t dropped = 0;
    for (auto _ : state) {
        sink.count = 0;
        sink.fromNs = 0;
        sink.toNs = 0;
        // One writer saves one recording.
        std::unique_ptr<capture::CaptureFileWriter> writer;
        usbdk::IUsbElementSink* first = &sink;
        if (save != Save::No) {
            writer = std::make_unique<capture::CaptureFileWriter>(
                path, capture::CaptureWriterOptions{},
                save == Save::ToNowhere ? std::make_unique<DiscardingFile>() : nullptr);
            writer->next = &sink;
            first = writer.get();
        }
        analyzer.StartRecording(first, nullptr, nullptr);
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
        if (sink.toNs.load() > sink.fromNs.load() && sink.fromNs.load() != 0) {
            threadSeconds += static_cast<double>(sink.toNs.load() - sink.fromNs.load()) * 1e-9;
        }
        if (writer) {
            dropped += writer->PacketsDropped();
        }
    }
    std::filesystem::remove(path);
    state.counters["elements/s"] = benchmark::Counter(static_cast<double>(elements) / seconds);
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(bytes) / seconds / 1e6);
    state.counters["acq CPU ns/element"] = benchmark::Counter(
        threadSeconds * 1e9 / static_cast<double>(measured * state.iterations()));
    if (save != Save::No) {
        state.counters["dropped"] = benchmark::Counter(static_cast<double>(dropped));
    }
    platform::SetDeviceDriver(nullptr);
}

BENCHMARK_CAPTURE(MeridianB2Recording, B2_HighSpeedBulkStorage, ScenarioId::HighSpeedBulkStorage)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MeridianB2Recording, B2_HighSpeedHubSplit, ScenarioId::HighSpeedHubSplit)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MeridianB2Recording, B2_HighSpeedBulkStorage_Saved,
                  ScenarioId::HighSpeedBulkStorage, Save::ToFile)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MeridianB2Recording, B2_HighSpeedHubSplit_Saved, ScenarioId::HighSpeedHubSplit,
                  Save::ToFile)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MeridianB2Recording, B2_HighSpeedBulkStorage_SavedToNowhere,
                  ScenarioId::HighSpeedBulkStorage, Save::ToNowhere)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MeridianB2Recording, B2_HighSpeedHubSplit_SavedToNowhere,
                  ScenarioId::HighSpeedHubSplit, Save::ToNowhere)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
