// CPU share of a live high-speed recording from a real-time paced USB Meridian B2 or B6 unit
// (high-speed bulk-storage traffic, 82 % of the bus), into the frame decomposer as the program
// records: the analyzer's acquisition thread over 5 s of wall time, 1.0 meaning one core kept
// busy. The unit's own pacing thread is left out (it is the hardware); the unit's answers to
// the reads run on the acquisition thread and are counted in.

#include "decomposer/UsbFrameDecomposer.h"
#include "hw/meridian/MeridianB2Analyzer.h"
#include "hw/meridian/MeridianB6Analyzer.h"
#include "platform/Sleep.h"
#include "sim/DeviceLab.h"
#include "usbdk/UsbElementSinkChain.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

std::set<int> ThreadIds() {
    std::set<int> ids;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        ids.insert(std::stoi(entry.path().filename().string()));
    }
    return ids;
}

// User and system time of one thread of this process, in seconds.
double ThreadCpuSeconds(int tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) {
        return 0.0;
    }
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0.0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14 || i == 15) { // utime, stime
            ticks += std::stod(field);
        }
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

template <class Analyzer>
void LiveRecording(benchmark::State& state, sim::Family family) {
    // The B6 analyzer reads its recording options from the settings file: a directory of its
    // own keeps the user's untouched.
    const auto settings =
        std::filesystem::temp_directory_path() / ("lattice-bench-" + std::to_string(::getpid()));
    ::setenv("XDG_CONFIG_HOME", settings.c_str(), 1);
    auto lab = std::make_shared<sim::DeviceLab>();
    lab->Install();
    const auto unit = lab->Plug({.family = family, .scenario = "high-speed-bulk-storage"});
    Analyzer analyzer(unit->DevicePath());
    UsbFrameDecomposer decomposer;
    usbdk::UsbElementSinkChain chain;
    chain.Add(&decomposer);
    for (auto _ : state) {
        const std::set<int> before = ThreadIds();
        analyzer.StartRecording(&chain, nullptr, nullptr);
        platform::Sleep(500); // the recording gets going
        std::set<int> recording;
        for (const int tid : ThreadIds()) {
            if (before.count(tid) == 0) {
                recording.insert(tid);
            }
        }
        auto cpu = [&] {
            double total = 0.0;
            for (const int tid : recording) {
                total += ThreadCpuSeconds(tid);
            }
            return total;
        };
        const double cpuBefore = cpu();
        const auto wallBefore = std::chrono::steady_clock::now();
        platform::Sleep(5000);
        const double cpuAfter = cpu();
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wallBefore;
        analyzer.StopRecording();
        state.counters["cpu_share"] = (cpuAfter - cpuBefore) / wall.count();
        state.counters["threads"] = static_cast<double>(recording.size());
    }
    platform::SetDeviceDriver(nullptr);
    std::filesystem::remove_all(settings);
}

void BM_LiveB2HighSpeedBulk(benchmark::State& state) {
    LiveRecording<MeridianB2Analyzer>(state, sim::Family::MeridianB2);
}
BENCHMARK(BM_LiveB2HighSpeedBulk)->Iterations(1)->Unit(benchmark::kSecond);

void BM_LiveB6HighSpeedBulk(benchmark::State& state) {
    LiveRecording<MeridianB6Analyzer>(state, sim::Family::MeridianB6);
}
BENCHMARK(BM_LiveB6HighSpeedBulk)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
