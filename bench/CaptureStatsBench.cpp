// `lattice-capture stats` on a generated high-speed bulk-storage capture of 20 bus seconds,
// about 1 GB (GeneratedCapture.h): the whole summary (survey, reader, assembler, statistics),
// as the tool makes it. Reported: file bytes per second and bus seconds per second. To compare
// with Wireshark on the same file, keep it (LATTICE_BENCH_CAPTURE=PATH) and time
// `tshark -r PATH -q -Y usbll.pid` (scripts/bench-stats-vs-tshark does both).

#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/GeneratedCapture.h"
#include "tools/CaptureSummary.h"

namespace {

constexpr std::int64_t BusMilliseconds = 20000;

void BM_StatsSummary(benchmark::State& state) {
    const benchcapture::GeneratedCapture& c = benchcapture::Capture(BusMilliseconds);
    for (auto _ : state) {
        const tools::CaptureSummary summary = tools::SummariseCapture(c.path);
        benchmark::DoNotOptimize(summary.packetRecords);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["bus_s_per_s"] =
        benchmark::Counter(c.busSeconds * n, benchmark::Counter::kIsRate);
    state.counters["file_MB"] = static_cast<double>(c.bytes) / 1e6;
    state.counters["packets"] = static_cast<double>(c.packets);
    state.SetBytesProcessed(static_cast<std::int64_t>(c.bytes) * state.iterations());
}

BENCHMARK(BM_StatsSummary)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
