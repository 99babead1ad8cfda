// Cost of the demonstration analyzer: one generated frame delivered into a chain holding the
// frame decomposer (1000 frames are due per second), and the CPU share of a real recording.

#include "decomposer/UsbFrameDecomposer.h"
#include "demo/DemonstrationAnalyzerFactory.h"
#include "demo/DemonstrationFrame.h"
#include "platform/Sleep.h"
#include "usbdk/UsbElementSinkChain.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <sys/resource.h>

namespace {

void BM_DemoFrameIntoDecomposer(benchmark::State& state) {
    UsbFrameDecomposer decomposer;
    usbdk::UsbElementSinkChain chain;
    chain.Add(&decomposer);
    chain.Start();
    std::uint32_t frameIndex = 0;
    for (auto _ : state) {
        demo::GenerateFrame(frameIndex++, chain);
    }
    chain.Stop();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DemoFrameIntoDecomposer)->Unit(benchmark::kMicrosecond);

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A 5-second recording on the real tick count; cpu_share is the process's CPU time (generator
// thread and all) divided by the wall time, 1.0 meaning one core kept busy.
void BM_DemoRecordingCpuShare(benchmark::State& state) {
    for (auto _ : state) {
        UsbFrameDecomposer decomposer;
        usbdk::UsbElementSinkChain chain;
        chain.Add(&decomposer);
        DemonstrationAnalyzerFactory factory;
        usbdk::IUsbAnalyzer* analyzer = factory.CreateAnalyzer(L"");
        const double cpuBefore = ProcessCpuSeconds();
        const auto wallBefore = std::chrono::steady_clock::now();
        analyzer->StartRecording(&chain, nullptr, nullptr);
        platform::Sleep(5000);
        analyzer->StopRecording();
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wallBefore;
        state.counters["cpu_share"] = (ProcessCpuSeconds() - cpuBefore) / wall.count();
        analyzer->Release();
    }
}
BENCHMARK(BM_DemoRecordingCpuShare)->Iterations(1)->Repetitions(1)->Unit(benchmark::kSecond);

} // namespace
