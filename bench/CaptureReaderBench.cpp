// The capture reader on a 200 MB generated high-speed bulk-storage capture (GeneratedCapture.h):
// the reader alone, and the reader feeding a real TransactionAssembler and the frame decomposer
// on one core (the replay's packet path). Reported: bus seconds read per second (bus_s_per_s,
// the multiple of real time), packets per second and file bytes per second.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/GeneratedCapture.h"
#include "capture/CaptureFileReader.h"
#include "decomposer/UsbFrameDecomposer.h"
#include "hw/common/TransactionAssembler.h"
#include "usbdk/UsbElementSinkChain.h"

namespace {

constexpr std::int64_t BusMilliseconds = 4000;

using benchcapture::GeneratedCapture;

const GeneratedCapture& Capture() {
    return benchcapture::Capture(BusMilliseconds);
}

class ReleasingSink : public usbdk::IUsbElementSink {
public:
    void Start() override {}
    void OnElement(usbdk::UsbElement* element) override { benchmark::DoNotOptimize(element); }
    void Stop() override {}
};

void Report(benchmark::State& state, const GeneratedCapture& c) {
    const double n = static_cast<double>(state.iterations());
    state.counters["bus_s_per_s"] =
        benchmark::Counter(c.busSeconds * n, benchmark::Counter::kIsRate);
    state.counters["packets_per_s"] =
        benchmark::Counter(static_cast<double>(c.packets) * n, benchmark::Counter::kIsRate);
    state.counters["file_MB"] = static_cast<double>(c.bytes) / 1e6;
    state.counters["packets"] = static_cast<double>(c.packets);
    state.SetBytesProcessed(static_cast<std::int64_t>(c.bytes) * state.iterations());
}

void BM_ReaderOnly(benchmark::State& state) {
    const GeneratedCapture& c = Capture();
    for (auto _ : state) {
        auto reader = capture::CaptureFileReader::Open(c.path);
        capture::CaptureRecord r;
        std::uint64_t bytes = 0;
        while (reader->Next(r)) {
            bytes += r.bytes.size();
        }
        benchmark::DoNotOptimize(bytes);
    }
    Report(state, c);
}

// File -> reader -> assembler -> sink chain -> frame decomposer, as the replay plays a file.
void BM_ReaderAssemblerDecomposer(benchmark::State& state) {
    const GeneratedCapture& c = Capture();
    UsbFrameDecomposer decomposer;
    usbdk::UsbElementSinkChain chain;
    chain.Add(&decomposer);
    TransactionAssembler assembler;
    for (auto _ : state) {
        chain.Start();
        assembler.BeginRecording(&chain);
        auto reader = capture::CaptureFileReader::Open(c.path);
        capture::RecordClock clock;
        capture::CaptureRecord r;
        while (reader->Next(r)) {
            assembler.PutPacket(r.bytes.data(), static_cast<std::uint32_t>(r.bytes.size()),
                                clock.Seconds(r), r.speed);
        }
        assembler.EndRecording();
        chain.Stop();
    }
    Report(state, c);
}

BENCHMARK(BM_ReaderOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReaderAssemblerDecomposer)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
