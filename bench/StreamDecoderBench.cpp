// Each capture decoder on a long encoded stream (the Meridian families on high-speed bulk
// storage traffic and a high-speed NAK storm, the Kestrel family on full-speed isochronous
// traffic), read in 4096-byte transfers and feeding a real TransactionAssembler. Two sinks: one
// that only lets elements go (decoder and assembler alone), and the frame decomposer in a sink
// chain (the whole packet path of a recording).
// Reported: stream bytes per second, bus seconds decoded per second (bus_s_per_s, the multiple
// of real time), and the multiple of the 60 MB/s that a saturated high-speed bus delivers.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "decomposer/UsbFrameDecomposer.h"
#include "hw/common/TransactionAssembler.h"
#include "hw/kestrel/KestrelA1StreamDecoder.h"
#include "hw/meridian/MeridianB2StreamDecoder.h"
#include "hw/meridian/MeridianB6StreamDecoder.h"
#include "sim/KestrelA1StreamEncoder.h"
#include "sim/MeridianB2StreamEncoder.h"
#include "sim/MeridianB6StreamEncoder.h"
#include "sim/TrafficScenario.h"
#include "usbdk/ElementBatch.h"
#include "usbdk/IUsbElementSink.h"
#include "usbdk/UsbElementSinkChain.h"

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

// One encoded stream per (encoder, scenario), made on first use.
template <class Encoder, ScenarioId Scenario>
const EncodedStream& StreamOf() {
    constexpr bool fullSpeed = Scenario == ScenarioId::FullSpeedIsochronous;
    static const EncodedStream stream = MakeStream<Encoder>(Scenario, fullSpeed ? 20000 : 500);
    return stream;
}

// The frame decomposer as the application holds it: the only member of a sink chain.
struct DecomposerChain {
    DecomposerChain() { chain.Add(&decomposer); }
    UsbFrameDecomposer decomposer;
    usbdk::UsbElementSinkChain chain;
};

void Report(benchmark::State& state, const EncodedStream& stream) {
    const double iterations = static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(stream.bytes.size()) * state.iterations());
    state.counters["bus_s_per_s"] =
        benchmark::Counter(stream.busSeconds * iterations, benchmark::Counter::kIsRate);
    state.counters["x_60MBps"] = benchmark::Counter(
        static_cast<double>(stream.bytes.size()) * iterations / 60e6, benchmark::Counter::kIsRate);
    state.counters["stream_MB"] = static_cast<double>(stream.bytes.size()) / 1e6;
}

// Runs decode(pointer, count) over the stream in 4096-byte transfers, each in an element batch
// as the acquisition engine decodes it.
template <class Decode>
void DecodeInTransfers(const EncodedStream& stream, Decode decode) {
    const std::size_t size = stream.bytes.size();
    for (std::size_t offset = 0; offset < size; offset += 4096) {
        const auto count = static_cast<std::uint32_t>(std::min<std::size_t>(4096, size - offset));
        usbdk::ElementBatch batch;
        if (!decode(stream.bytes.data() + offset, count)) {
            break;
        }
    }
}

// The escape-framed decoders (families A and B) share their calling sequence.
template <class Decoder>
void DecodeEscapeFramed(benchmark::State& state, const EncodedStream& stream,
                        usbdk::IUsbElementSink& sink) {
    TransactionAssembler assembler;
    Decoder decoder(assembler);
    for (auto _ : state) {
        sink.Start();
        assembler.BeginRecording(&sink);
        decoder.PrepareRecording(&sink, nullptr, nullptr, nullptr);
        DecodeInTransfers(stream, [&](const std::uint8_t* p, std::uint32_t n) {
            return decoder.DecodeTransfer(p, n);
        });
        assembler.EndRecording();
        sink.Stop();
    }
    Report(state, stream);
}

void DecodeWords(benchmark::State& state, const EncodedStream& stream,
                 usbdk::IUsbElementSink& sink) {
    TransactionAssembler assembler;
    for (auto _ : state) {
        sink.Start();
        assembler.BeginRecording(&sink);
        MeridianB6StreamDecoder decoder(assembler, &sink);
        DecodeInTransfers(stream, [&](const std::uint8_t* p, std::uint32_t n) {
            return decoder.DecodeTransfer(p, n);
        });
        assembler.EndRecording();
        sink.Stop();
    }
    Report(state, stream);
}

template <class Decoder, class Encoder, ScenarioId Scenario>
void BM_DecoderOnly(benchmark::State& state) {
    ReleasingSink sink;
    if constexpr (std::is_same_v<Decoder, MeridianB6StreamDecoder>) {
        DecodeWords(state, StreamOf<Encoder, Scenario>(), sink);
    } else {
        DecodeEscapeFramed<Decoder>(state, StreamOf<Encoder, Scenario>(), sink);
    }
}

// Stream -> decoder -> assembler -> decomposer.
template <class Decoder, class Encoder, ScenarioId Scenario>
void BM_PacketPath(benchmark::State& state) {
    DecomposerChain sinks;
    if constexpr (std::is_same_v<Decoder, MeridianB6StreamDecoder>) {
        DecodeWords(state, StreamOf<Encoder, Scenario>(), sinks.chain);
    } else {
        DecodeEscapeFramed<Decoder>(state, StreamOf<Encoder, Scenario>(), sinks.chain);
    }
}

using A1 = KestrelA1StreamDecoder;
using B2 = MeridianB2StreamDecoder;
using B6 = MeridianB6StreamDecoder;
using A1Encoder = KestrelA1StreamEncoder;
using B2Encoder = MeridianB2StreamEncoder;
using B6Encoder = MeridianB6StreamEncoder;
constexpr ScenarioId Isochronous = ScenarioId::FullSpeedIsochronous;
constexpr ScenarioId Bulk = ScenarioId::HighSpeedBulkStorage;
constexpr ScenarioId NakStorm = ScenarioId::HighSpeedNakStorm;

BENCHMARK(BM_DecoderOnly<A1, A1Encoder, Isochronous>)
    ->Name("A1_FullSpeedIsochronous")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecoderOnly<B2, B2Encoder, Bulk>)
    ->Name("B2_HighSpeedBulk")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecoderOnly<B6, B6Encoder, Bulk>)
    ->Name("B6_HighSpeedBulk")
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_PacketPath<A1, A1Encoder, Isochronous>)
    ->Name("PacketPath/A1_FullSpeedIsochronous")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PacketPath<B2, B2Encoder, Bulk>)
    ->Name("PacketPath/B2_HighSpeedBulk")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PacketPath<B2, B2Encoder, NakStorm>)
    ->Name("PacketPath/B2_HighSpeedNakStorm")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PacketPath<B6, B6Encoder, Bulk>)
    ->Name("PacketPath/B6_HighSpeedBulk")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PacketPath<B6, B6Encoder, NakStorm>)
    ->Name("PacketPath/B6_HighSpeedNakStorm")
    ->Unit(benchmark::kMillisecond);

} // namespace
