// Throughput of CaptureFileWriter into a file on the local disk (/tmp): high-speed IN
// transactions (token, data, ACK) are handed to OnElement on this thread, as a recording
// thread would, and the writer thread writes them out. A run ends when Stop has written and
// closed the file.
// - CaptureWriterThroughput offers packets as fast as OnElement takes them. Figures: "saved
//   MB/s", packet bytes that reached the file per second from Start to the closed file (what
//   the writer sustains; when the offer outruns the disk the rest is dropped), "OnElement
//   MB/s", packet bytes offered per second of OnElement calls (what the recording thread
//   spends), and the share of packets dropped.
// - CaptureWriterPaced offers 600 MB/s of packet bytes, spread evenly in 1 ms steps, for half
//   a second: "dropped" must stay 0; the time includes Stop writing out what is queued.

#include "capture/CaptureFileWriter.h"
#include "usbdk/PacketBuilders.h"
#include "usbdk/UsbElements.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Transactions with `payload` data bytes, prepared before the clock runs.
std::vector<usbdk::UsbTransactionElement*> MakeTransactions(std::size_t count,
                                                            std::uint32_t payload) {
    std::vector<usbdk::UsbTransactionElement*> out;
    std::vector<std::uint8_t> bytes(payload);
    for (std::size_t i = 0; i < count; ++i) {
        for (std::uint32_t b = 0; b < payload; ++b) {
            bytes[b] = static_cast<std::uint8_t>(i + b);
        }
        auto* t = static_cast<usbdk::UsbTransactionElement*>(usbdk::GetElementFactory().Create(
            static_cast<std::uint32_t>(usbdk::UsbElementKind::Transaction)));
        const double time = static_cast<double>(i) * 12e-6;
        t->token =
            usbdk::UsbPacket(usbdk::MakeTokenPacket(0x69, 5, 1), time, usbdk::UsbSpeed::High);
        t->data =
            usbdk::UsbPacket(usbdk::MakeDataPacket(i % 2 ? 0x4B : 0xC3, bytes.data(), payload),
                             time + 1e-7, usbdk::UsbSpeed::High);
        t->handshake = usbdk::UsbPacket(usbdk::MakeHandshakePacket(0xD2), time + 1.1e-5,
                                        usbdk::UsbSpeed::High);
        out.push_back(t);
    }
    return out;
}

void CaptureWriterThroughput(benchmark::State& state, const char* name) {
    const auto payload = static_cast<std::uint32_t>(state.range(0));
    const auto elements = MakeTransactions(4096, payload);
    const std::uint64_t packetBytes = 3 + payload + 3 + 1;
    // About 256 MB of packet bytes per run.
    const std::uint64_t rounds = (256u << 20) / (packetBytes * elements.size()) + 1;
    const std::string path = "/tmp/lattice-bench-writer-" + std::to_string(::getpid()) + "-" + name;

    double seconds = 0.0;
    double producerSeconds = 0.0;
    std::uint64_t offered = 0;
    std::uint64_t saved = 0;
    std::uint64_t packets = 0;
    std::uint64_t dropped = 0;
    for (auto _ : state) {
        capture::CaptureFileWriter writer(path);
        if (!writer.Open()) {
            state.SkipWithError(writer.Error().c_str());
            break;
        }
        const auto start = std::chrono::steady_clock::now();
        writer.Start();
        for (std::uint64_t r = 0; r < rounds; ++r) {
            for (auto* e : elements) {
                writer.OnElement(e);
            }
        }
        const auto produced = std::chrono::steady_clock::now();
        writer.Stop();
        const auto end = std::chrono::steady_clock::now();
        const double elapsed = std::chrono::duration<double>(end - start).count();
        state.SetIterationTime(elapsed);
        seconds += elapsed;
        producerSeconds += std::chrono::duration<double>(produced - start).count();
        offered += rounds * elements.size() * packetBytes;
        // Dropped packets are whole transactions' packets in equal measure, near enough.
        saved += writer.PacketsWritten() * packetBytes / 3;
        packets += writer.PacketsSeen();
        dropped += writer.PacketsDropped();
    }
    std::filesystem::remove(path);
    for (auto* e : elements) {
        e->Release();
    }
    state.counters["saved MB/s"] = benchmark::Counter(static_cast<double>(saved) / seconds / 1e6);
    state.counters["OnElement MB/s"] =
        benchmark::Counter(static_cast<double>(offered) / producerSeconds / 1e6);
    state.counters["dropped %"] = benchmark::Counter(
        packets == 0 ? 0.0 : 100.0 * static_cast<double>(dropped) / static_cast<double>(packets));
}

void CaptureWriterPaced(benchmark::State& state) {
    constexpr std::uint32_t payload = 512;
    constexpr double rate = 600e6; // packet bytes per second
    const auto elements = MakeTransactions(4096, payload);
    const double transactionBytes = 3 + payload + 3 + 1;
    const std::string path = "/tmp/lattice-bench-writer-" + std::to_string(::getpid()) + "-paced";
    std::uint64_t dropped = 0;
    double offered = 0.0;
    double seconds = 0.0;
    double pacedSeconds = 0.0;
    for (auto _ : state) {
        capture::CaptureFileWriter writer(path);
        if (!writer.Open()) {
            state.SkipWithError(writer.Error().c_str());
            break;
        }
        const auto start = std::chrono::steady_clock::now();
        writer.Start();
        std::size_t next = 0;
        double sent = 0.0;
        for (int step = 1; step <= 500; ++step) {
            const double due = rate * step * 1e-3;
            while (sent < due) {
                writer.OnElement(elements[next]);
                next = (next + 1) % elements.size();
                sent += transactionBytes;
            }
            std::this_thread::sleep_until(start + std::chrono::milliseconds(step));
        }
        pacedSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        writer.Stop();
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(elapsed);
        seconds += elapsed;
        offered += sent;
        dropped += writer.PacketsDropped();
    }
    std::filesystem::remove(path);
    for (auto* e : elements) {
        e->Release();
    }
    state.counters["offered MB/s"] = benchmark::Counter(offered / pacedSeconds / 1e6);
    state.counters["dropped"] = benchmark::Counter(static_cast<double>(dropped));
}

BENCHMARK_CAPTURE(CaptureWriterThroughput, pcapng, "bench.pcapng")
    ->Arg(512)
    ->Arg(1024)
    ->Arg(64)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CaptureWriterThroughput, pcap, "bench.pcap")
    ->Arg(512)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(CaptureWriterPaced)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
