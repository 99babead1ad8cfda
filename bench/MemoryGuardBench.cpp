// Cost of the acquisition loop's memory guards: one reading of the two figures from /proc, and
// one pass of the loop's checks (both guards, with the figures renewed as the loop renews them).

#include "hw/common/MemoryGuard.h"
#include "platform/MemoryStatus.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

void BM_MemoryFiguresRead(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(platform::QueryProcessCommittedBytes());
        benchmark::DoNotOptimize(platform::QuerySystemCommit());
    }
}
BENCHMARK(BM_MemoryFiguresRead)->Unit(benchmark::kMicrosecond);

// One pass of the guards as a busy loop makes them: a pass every 66 us (a 4096-byte transfer of a
// saturated high-speed bus), 30 000 passes (2 s, so many renewals of the figures). The time is
// that of the guards alone, so it is the average cost of a pass, renewals included.
void BM_MemoryGuardPass(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    constexpr auto spacing = std::chrono::microseconds(66);
    auto next = Clock::now();
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(CheckProcessMemory(90.0f) && CheckSystemMemory(90.0f));
        const auto end = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        next += spacing;
        while (Clock::now() < next) {
        }
    }
}
BENCHMARK(BM_MemoryGuardPass)->Iterations(30000)->UseManualTime()->Unit(benchmark::kNanosecond);

} // namespace
