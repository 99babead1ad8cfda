// Throughput of the acquisition engine on a Kestrel A1 unit in fast pacing: the engine's
// 4096 posted reads, the family-A decoder and the transaction assembler, into a sink that only
// counts. The unit replays one pre-encoded second of a scenario in a loop, so producing the
// stream costs a copy and the host code is what limits the rate. Figures: elements/s and
// bytes/s of captured stream decoded, in the steady state of a running recording.

#include "bench/ReplayCaptureStream.h"
#include "hw/common/AcquisitionEngine.h"
#include "hw/common/AcquisitionFamily.h"
#include "hw/common/TransactionAssembler.h"
#include "hw/kestrel/KestrelA1ProbePattern.h"
#include "hw/kestrel/KestrelA1StreamDecoder.h"
#include "hw/kestrel/KestrelDeviceA1.h"
#include "sim/DeviceLab.h"
#include "sim/KestrelA1StreamEncoder.h"
#include "sim/TrafficScenario.h"
#include "usbdk/IUsbElementSink.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace {

// The family-A recording path as the analyzer composes it, counting the bytes decoded.
class CountingKestrelFamily : public AcquisitionFamily {
public:
    explicit CountingKestrelFamily(const std::wstring& path) { device.OpenForAnalyzer(path); }
    FamilyDevice& AcquisitionDevice() override { return device; }
    void PrepareCapture() override { device.StopCapture(); }
    void StartCapture() override { device.StartCapture(); }
    void WriteProbe() override { device.WriteProbe(KestrelA1ProbePattern.data()); }
    bool DecodeTransfer(std::uint32_t, const std::uint8_t* data, std::uint32_t count) override {
        bytes.fetch_add(count, std::memory_order_relaxed);
        return decoder.DecodeTransfer(data, count);
    }
    void SendEndRequests() override {
        device.StopCapture();
        device.EndCapture();
    }
    const wchar_t* UnexpectedExceptionText() const override { return L"unexpected"; }

    KestrelDeviceA1 device;
    TransactionAssembler assembler;
    KestrelA1StreamDecoder decoder{assembler};
    std::atomic<std::uint64_t> bytes{0};
};

void Acquisition(benchmark::State& state, ScenarioId scenario) {
    auto lab = std::make_shared<sim::DeviceLab>();
    lab->Install();
    const auto unit =
        lab->Plug({.family = sim::Family::KestrelA1, .pacing = sim::Pacing::Fast},
                  std::make_unique<ReplayCaptureStream<KestrelA1StreamEncoder>>(scenario, 1.0));
    CountingKestrelFamily family(unit->DevicePath());
    CountingSink sink;
    AcquisitionEngine engine(family);
    constexpr std::uint64_t warmUp = 20000;
    constexpr std::uint64_t measured = 500000;

    std::uint64_t elements = 0;
    std::uint64_t bytes = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        family.device.EnsureOpen();
        family.assembler.BeginRecording(&sink);
        family.decoder.PrepareRecording(&sink, nullptr, nullptr, &family.device);
        sink.count = 0;
        engine.Start(nullptr, nullptr);
        while (sink.count.load() < warmUp && !engine.HasEnded()) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        const auto start = std::chrono::steady_clock::now();
        const std::uint64_t elements0 = sink.count.load();
        const std::uint64_t bytes0 = family.bytes.load();
        while (sink.count.load() < elements0 + measured && !engine.HasEnded()) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        elements += sink.count.load() - elements0;
        bytes += family.bytes.load() - bytes0;
        seconds += elapsed;
        state.SetIterationTime(elapsed);
        engine.Stop();
        family.assembler.EndRecording();
    }
    state.counters["elements/s"] = benchmark::Counter(static_cast<double>(elements) / seconds);
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(bytes) / seconds / 1e6);
    platform::SetDeviceDriver(nullptr);
}

BENCHMARK_CAPTURE(Acquisition, A1_FullSpeedMouse, ScenarioId::FullSpeedMouse)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Acquisition, A1_FullSpeedIsochronous, ScenarioId::FullSpeedIsochronous)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
