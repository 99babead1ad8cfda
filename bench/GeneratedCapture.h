#pragma once

// A large generated high-speed bulk-storage capture for the benchmarks: a classic pcap of link
// type 295 with ns timestamps, written from the simulator's traffic model into a temporary file
// on first use and removed at exit. LATTICE_BENCH_CAPTURE=PATH writes the file there and keeps
// it, to compare with other tools on the same file (e.g. `tshark -r PATH -q -Y usbll.pid`).
// About 50 MB per bus second.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "sim/TrafficScenario.h"

namespace benchcapture {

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

inline void Put32(std::vector<char>& out, std::uint32_t v) {
    const char bytes[4] = {static_cast<char>(v), static_cast<char>(v >> 8),
                           static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
    out.insert(out.end(), bytes, bytes + 4);
}

// Writes `busMilliseconds` of the bus into `c.path`.
inline void Generate(GeneratedCapture& c, std::int64_t busMilliseconds) {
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
    for (std::int64_t ms = 10; ms <= busMilliseconds; ms += 10) {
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
}

// The file of `busMilliseconds` of bus, made once per process (the first call's length counts).
inline const GeneratedCapture& Capture(std::int64_t busMilliseconds) {
    static GeneratedCapture capture = [busMilliseconds] {
        GeneratedCapture c;
        if (const char* keep = std::getenv("LATTICE_BENCH_CAPTURE")) {
            c.path = keep;
            c.keep = true;
        } else {
            c.path = (std::filesystem::temp_directory_path() /
                      ("lattice-bench-" + std::to_string(::getpid()) + ".pcap"))
                         .string();
        }
        Generate(c, busMilliseconds);
        return c;
    }();
    return capture;
}

} // namespace benchcapture
