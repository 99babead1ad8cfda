// The capture reader on a large generated high-speed bulk-storage capture (a classic pcap of
// link type 295 with ns timestamps, written from the simulator's traffic model into a temporary
// file on first use and removed at exit): the reader alone, and the reader feeding a real
// TransactionAssembler and the frame decomposer on one core (the replay's packet path).
// Reported: bus seconds read per second (bus_s_per_s, the multiple of real time), packets per
// second and file bytes per second. LATTICE_BENCH_CAPTURE=PATH writes the file there and keeps
// it, to compare with other tools on the same file (e.g. `tshark -r PATH -q -Y usbll.pid`).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "capture/CaptureFileReader.h"
#include "decomposer/UsbFrameDecomposer.h"
#include "hw/common/TransactionAssembler.h"
#include "sim/TrafficScenario.h"
#include "usbdk/UsbElementSinkChain.h"

namespace {

constexpr std::int64_t BusMilliseconds = 4000;

struct GeneratedCapture {
    std::string path;
    bool keep = false;
    std::uint64_t packets = 0;
    std::uint64_t bytes = 0;
    double busSeconds = 0;

    ~GeneratedCapture() {
        if (!keep && !path.empty()) {
            std::filesystem::remove(path);
        }
    }
};

void Put32(std::vector<char>& out, std::uint32_t v) {
    const char bytes[4] = {static_cast<char>(v), static_cast<char>(v >> 8),
                           static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
    out.insert(out.end(), bytes, bytes + 4);
}

const GeneratedCapture& Capture() {
    static GeneratedCapture capture = [] {
        GeneratedCapture c;
        if (const char* keep = std::getenv("LATTICE_BENCH_CAPTURE")) {
            c.path = keep;
            c.keep = true;
        } else {
            c.path = (std::filesystem::temp_directory_path() /
                      ("lattice-bench-" + std::to_string(::getpid()) + ".pcap"))
                         .string();
        }
        std::ofstream file(c.path, std::ios::binary | std::ios::trunc);
        std::vector<char> out;
        Put32(out, 0xA1B23C4D); // ns timestamps
        Put32(out, 0x00040002); // version 2.4
        Put32(out, 0);
        Put32(out, 0);
        Put32(out, 65535);
        Put32(out, 295);
        TrafficScenario scenario(ScenarioId::HighSpeedBulkStorage, 2024);
        BusTimeline timeline;
        std::int64_t lastPs = 0;
        // In 10 ms slices, so that the timeline never holds more than a little of the bus.
        for (std::int64_t ms = 10; ms <= BusMilliseconds; ms += 10) {
            scenario.Generate(BusTime(ms * 1'000'000'000LL), timeline);
            for (const BusItem& item : timeline) {
                if (item.kind != BusItemKind::Packet || item.bytes.IsEmpty()) {
                    continue;
                }
                const std::int64_t ns = item.time.count() / 1000;
                Put32(out, static_cast<std::uint32_t>(ns / 1'000'000'000));
                Put32(out, static_cast<std::uint32_t>(ns % 1'000'000'000));
                Put32(out, item.bytes.Length());
                Put32(out, item.bytes.Length());
                out.insert(out.end(), item.bytes.Data(), item.bytes.Data() + item.bytes.Length());
                ++c.packets;
                lastPs = item.time.count();
            }
            timeline.clear();
            file.write(out.data(), static_cast<std::streamsize>(out.size()));
            c.bytes += out.size();
            out.clear();
        }
        c.busSeconds = static_cast<double>(lastPs) / 1e12;
        return c;
    }();
    return capture;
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
