// Throughput of the simulated "DATAIN" path in fast pacing: 4096 posted reads of 4096 bytes
// on a completion port, each completed read dequeued and posted again at once, as the
// acquisition engine does. One iteration is one 4096-byte transfer; bytes/s is the figure
// to compare with the 60 MB/s of a saturated high-speed bus.
//
// DataInPath measures the path itself (driver, unit, capture memory, completion port) with
// a stream that costs nothing to make; DataInScenario adds the traffic scenario and the
// family's stream encoder, which is what a unit produces for host code.

#include "platform/CompletionPort.h"
#include "platform/DeviceFile.h"
#include "sim/CaptureStream.h"
#include "sim/DeviceLab.h"
#include "sim/DriverRequest.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

constexpr std::uint32_t kReads = 4096;
constexpr std::uint32_t kBufferSize = 4096;

// 60 MB of filler bytes per second of bus time.
class FillerStream : public sim::CaptureStream {
public:
    void Restart() override { now_ = 0.0; }
    void Produce(double seconds, std::vector<std::uint8_t>& out) override {
        if (seconds > now_) {
            out.resize(out.size() + static_cast<std::size_t>((seconds - now_) * 60e6), 0x5A);
            now_ = seconds;
        }
    }
    double Now() const override { return now_; }
    void AppendDataPacket(const std::uint8_t*, std::size_t, std::vector<std::uint8_t>&) override {}
    void AppendOverflow(std::vector<std::uint8_t>&) override {}
    void AppendSameHostController(std::vector<std::uint8_t>&) override {}

private:
    double now_ = 0.0;
};

platform::ErrorCode Out(platform::Handle control, std::uint8_t request, std::uint16_t value) {
    const std::uint8_t setup[8] = {0x41, request, static_cast<std::uint8_t>(value), 0, 0, 0, 0, 0};
    std::uint32_t returned = 0;
    return platform::DeviceIoControl(control, sim::IoctlControlTransfer, setup, 8, nullptr, 0,
                                     returned);
}

void StartCapture(sim::Family family, platform::Handle control) {
    switch (family) {
    case sim::Family::KestrelA1:
        Out(control, 0xB1, 0);
        break;
    case sim::Family::MeridianB2:
        Out(control, 4, 0);
        Out(control, 2, 1);
        break;
    case sim::Family::MeridianB6:
        for (const std::uint16_t v : {32, 8, 2, 64, 1, 16, 4}) {
            Out(control, 2, v);
        }
        break;
    }
}

void Run(benchmark::State& state, sim::DeviceLab& lab, const std::shared_ptr<sim::SimUnit>& unit) {
    lab.Install();
    const auto family = unit->GetFamily();
    platform::Handle control = platform::InvalidHandle;
    platform::Handle pipe = platform::InvalidHandle;
    platform::Handle port = platform::InvalidHandle;
    const auto access = platform::AccessRead | platform::AccessWrite;
    if (platform::OpenDeviceFile(unit->DevicePath() + L"\\STDUSB", access, 0, 0, control) != 0 ||
        platform::OpenDeviceFile(unit->DevicePath() + L"\\DATAIN", access, 0,
                                 platform::FlagOverlapped, pipe) != 0 ||
        platform::CreateCompletionPort(port) != 0 ||
        platform::AssociateWithCompletionPort(port, pipe, 1) != 0) {
        state.SkipWithError("cannot open the unit");
        return;
    }
    std::vector<std::uint8_t> buffers(std::size_t{kReads} * kBufferSize);
    std::vector<platform::Overlapped> slots(kReads);
    for (std::uint32_t i = 0; i < kReads; ++i) {
        platform::PostRead(pipe, &buffers[std::size_t{i} * kBufferSize], kBufferSize, &slots[i]);
    }
    StartCapture(family, control);

    std::uint64_t bytes = 0;
    for (auto _ : state) {
        platform::Completion c;
        if (platform::DequeueCompletion(port, 1000, c) != 0) {
            state.SkipWithError("read failed");
            break;
        }
        bytes += c.bytes;
        const auto i = static_cast<std::size_t>(c.overlapped - slots.data());
        benchmark::DoNotOptimize(buffers[i * kBufferSize]);
        platform::PostRead(pipe, &buffers[i * kBufferSize], kBufferSize, c.overlapped);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));

    platform::CloseHandle(pipe); // the pending reads complete with 995 onto the port
    platform::CloseHandle(control);
    platform::CloseHandle(port);
    platform::SetDeviceDriver(nullptr);
}

void DataInScenario(benchmark::State& state, sim::Family family, const char* scenario) {
    auto lab = std::make_shared<sim::DeviceLab>();
    Run(state, *lab,
        lab->Plug({.family = family, .scenario = scenario, .pacing = sim::Pacing::Fast}));
}

void DataInPath(benchmark::State& state, sim::Family family) {
    auto lab = std::make_shared<sim::DeviceLab>();
    Run(state, *lab,
        lab->Plug({.family = family, .pacing = sim::Pacing::Fast},
                  std::make_unique<FillerStream>()));
}

BENCHMARK_CAPTURE(DataInPath, B2, sim::Family::MeridianB2);
BENCHMARK_CAPTURE(DataInPath, B6, sim::Family::MeridianB6);
BENCHMARK_CAPTURE(DataInScenario, B2_HighSpeedBulk, sim::Family::MeridianB2,
                  "high-speed-bulk-storage");
BENCHMARK_CAPTURE(DataInScenario, B6_HighSpeedBulk, sim::Family::MeridianB6,
                  "high-speed-bulk-storage");
BENCHMARK_CAPTURE(DataInScenario, A1_FullSpeedMouse, sim::Family::KestrelA1, "full-speed-mouse");

} // namespace
