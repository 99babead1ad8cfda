// Each capture decoder on a long encoded stream (the Meridian families on high-speed bulk
// storage traffic, the Kestrel family on full-speed isochronous traffic), read in 4096-byte
// transfers and feeding a real TransactionAssembler whose sink only lets elements go.
// Reported: stream bytes per second, bus seconds decoded per second, and the multiple of the
// 60 MB/s that a saturated high-speed bus delivers.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "hw/common/TransactionAssembler.h"
#include "hw/kestrel/KestrelA1StreamDecoder.h"
#include "hw/meridian/MeridianB2StreamDecoder.h"
#include "hw/meridian/MeridianB6StreamDecoder.h"
#include "sim/KestrelA1StreamEncoder.h"
#include "sim/MeridianB2StreamEncoder.h"
#include "sim/MeridianB6StreamEncoder.h"
#include "sim/TrafficScenario.h"
#include "usbdk/IUsbElementSink.h"

namespace {

class ReleasingSink : public usbdk::IUsbElementSink {
public:
    void Start() override {}
    void OnElement(usbdk::UsbElement* element) override { benchmark::DoNotOptimize(element); }
    void Stop() override {}
};

struct EncodedStream {
    std::vector<std::uint8_t> bytes;
    double busSeconds = 0;
};

template <class Encoder>
EncodedStream MakeStream(ScenarioId scenario, std::int64_t milliseconds) {
    const BusTimeline timeline =
        TrafficScenario::Make(scenario, 2024, BusTime(milliseconds * 1000000000LL));
    EncodedStream stream;
    stream.bytes = Encoder::EncodeAll(timeline);
    stream.busSeconds = static_cast<double>(timeline.back().time.count()) / 1e12;
    return stream;
}

const EncodedStream& KestrelStream() {
    static const EncodedStream stream =
        MakeStream<KestrelA1StreamEncoder>(ScenarioId::FullSpeedIsochronous, 20000);
    return stream;
}
const EncodedStream& B2Stream() {
    static const EncodedStream stream =
        MakeStream<MeridianB2StreamEncoder>(ScenarioId::HighSpeedBulkStorage, 500);
    return stream;
}
const EncodedStream& B6Stream() {
    static const EncodedStream stream =
        MakeStream<MeridianB6StreamEncoder>(ScenarioId::HighSpeedBulkStorage, 500);
    return stream;
}

void Report(benchmark::State& state, const EncodedStream& stream) {
    const double iterations = static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(stream.bytes.size()) * state.iterations());
    state.counters["bus_s_per_s"] =
        benchmark::Counter(stream.busSeconds * iterations, benchmark::Counter::kIsRate);
    state.counters["x_60MBps"] = benchmark::Counter(
        static_cast<double>(stream.bytes.size()) * iterations / 60e6, benchmark::Counter::kIsRate);
    state.counters["stream_MB"] = static_cast<double>(stream.bytes.size()) / 1e6;
}

// Runs decode(pointer, count) over the stream in 4096-byte transfers.
template <class Decode>
void DecodeInTransfers(const EncodedStream& stream, Decode decode) {
    const std::size_t size = stream.bytes.size();
    for (std::size_t offset = 0; offset < size; offset += 4096) {
        const auto count = static_cast<std::uint32_t>(std::min<std::size_t>(4096, size - offset));
        if (!decode(stream.bytes.data() + offset, count)) {
            break;
        }
    }
}

// The escape-framed decoders (families A and B) share their calling sequence.
template <class Decoder>
void DecodeEscapeFramed(benchmark::State& state, const EncodedStream& stream) {
    ReleasingSink sink;
    TransactionAssembler assembler;
    Decoder decoder(assembler);
    for (auto _ : state) {
        assembler.BeginRecording(&sink);
        decoder.PrepareRecording(&sink, nullptr, nullptr, nullptr);
        DecodeInTransfers(stream, [&](const std::uint8_t* p, std::uint32_t n) {
            return decoder.DecodeTransfer(p, n);
        });
        assembler.EndRecording();
    }
    Report(state, stream);
}

void BM_KestrelA1FullSpeed(benchmark::State& state) {
    DecodeEscapeFramed<KestrelA1StreamDecoder>(state, KestrelStream());
}
BENCHMARK(BM_KestrelA1FullSpeed)->Unit(benchmark::kMillisecond);

void BM_MeridianB2HighSpeed(benchmark::State& state) {
    DecodeEscapeFramed<MeridianB2StreamDecoder>(state, B2Stream());
}
BENCHMARK(BM_MeridianB2HighSpeed)->Unit(benchmark::kMillisecond);

void BM_MeridianB6HighSpeed(benchmark::State& state) {
    const EncodedStream& stream = B6Stream();
    ReleasingSink sink;
    TransactionAssembler assembler;
    for (auto _ : state) {
        assembler.BeginRecording(&sink);
        MeridianB6StreamDecoder decoder(assembler, &sink);
        DecodeInTransfers(stream, [&](const std::uint8_t* p, std::uint32_t n) {
            return decoder.DecodeTransfer(p, n);
        });
        assembler.EndRecording();
    }
    Report(state, stream);
}
BENCHMARK(BM_MeridianB6HighSpeed)->Unit(benchmark::kMillisecond);

} // namespace
