// Packets per second through TransactionAssembler::PutPacket for a busy full-speed and a busy
// high-speed bus. The sink keeps nothing, so each element dies when the assembler releases it.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "hw/common/TransactionAssembler.h"
#include "usbdk/IUsbElementSink.h"
#include "usbdk/PacketBuilders.h"
#include "usbdk/UsbPid.h"

namespace {

namespace Pid = usbdk::Pid;

class DiscardingSink : public usbdk::IUsbElementSink {
public:
    void Start() override {}
    void OnElement(usbdk::UsbElement* element) override { benchmark::DoNotOptimize(element); }
    void Stop() override {}
};

// Captured packets laid out back to back, as a decoder would hand them over.
class PacketStream {
public:
    void Add(const usbdk::PacketBytes& bytes) {
        packets_.push_back({static_cast<std::uint32_t>(bytes_.size()), bytes.Length(), time_});
        bytes_.insert(bytes_.end(), bytes.Data(), bytes.Data() + bytes.Length());
        time_ += 1e-6;
    }
    void SetTime(double time) { time_ = time; }

    void Feed(TransactionAssembler& assembler, usbdk::UsbSpeed speed) const {
        for (const Packet& p : packets_) {
            assembler.PutPacket(bytes_.data() + p.offset, p.length, p.time, speed);
        }
    }
    std::size_t Size() const { return packets_.size(); }

private:
    struct Packet {
        std::uint32_t offset;
        std::uint32_t length;
        double time;
    };
    std::vector<std::uint8_t> bytes_;
    std::vector<Packet> packets_;
    double time_ = 0.0;
};

void AddTransaction(PacketStream& s, std::uint8_t token, std::uint8_t dataPid,
                    const std::vector<std::uint8_t>& payload, std::uint8_t handshake) {
    s.Add(usbdk::MakeTokenPacket(token, 5, 1));
    s.Add(
        usbdk::MakeDataPacket(dataPid, payload.data(), static_cast<std::uint32_t>(payload.size())));
    s.Add(usbdk::MakeHandshakePacket(handshake));
}

// One SOF per 1 ms frame; per frame an interrupt IN of 64 bytes, three NAKed polls, eight bulk
// OUT and four bulk IN transactions of 64 bytes.
PacketStream FullSpeedMix() {
    PacketStream s;
    const std::vector<std::uint8_t> payload(64, 0x33);
    for (std::uint16_t frame = 0; frame < 2048; ++frame) {
        s.SetTime(frame * 1e-3);
        s.Add(usbdk::MakeSofPacket(frame));
        AddTransaction(s, Pid::In, Pid::Data1, payload, Pid::Ack);
        for (int i = 0; i < 3; ++i) {
            s.Add(usbdk::MakeTokenPacket(Pid::In, 7, 2));
            s.Add(usbdk::MakeHandshakePacket(Pid::Nak));
        }
        for (int i = 0; i < 8; ++i) {
            AddTransaction(s, Pid::Out, i % 2 ? Pid::Data1 : Pid::Data0, payload, Pid::Ack);
        }
        for (int i = 0; i < 4; ++i) {
            AddTransaction(s, Pid::In, i % 2 ? Pid::Data1 : Pid::Data0, payload, Pid::Ack);
        }
    }
    return s;
}

// One SOF per 125 us microframe; per microframe six bulk IN and six bulk OUT transactions of
// 512 bytes.
PacketStream HighSpeedMix() {
    PacketStream s;
    const std::vector<std::uint8_t> payload(512, 0x55);
    for (int i = 0; i < 128 * 8; ++i) {
        s.SetTime(i * 125e-6);
        s.Add(usbdk::MakeSofPacket(static_cast<std::uint16_t>(i / 8)));
        for (int j = 0; j < 6; ++j) {
            AddTransaction(s, Pid::In, j % 2 ? Pid::Data1 : Pid::Data0, payload, Pid::Ack);
            AddTransaction(s, Pid::Out, j % 2 ? Pid::Data1 : Pid::Data0, payload, Pid::Ack);
        }
    }
    return s;
}

void Run(benchmark::State& state, const PacketStream& stream, usbdk::UsbSpeed speed) {
    DiscardingSink sink;
    TransactionAssembler assembler;
    assembler.BeginRecording(&sink);
    for (auto _ : state) {
        stream.Feed(assembler, speed);
    }
    assembler.EndRecording();
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * stream.Size()));
}

void BM_PutPacketFullSpeedMix(benchmark::State& state) {
    static const PacketStream stream = FullSpeedMix();
    Run(state, stream, usbdk::UsbSpeed::Full);
}
BENCHMARK(BM_PutPacketFullSpeedMix)->Unit(benchmark::kMillisecond);

void BM_PutPacketHighSpeedMix(benchmark::State& state) {
    static const PacketStream stream = HighSpeedMix();
    Run(state, stream, usbdk::UsbSpeed::High);
}
BENCHMARK(BM_PutPacketHighSpeedMix)->Unit(benchmark::kMillisecond);

} // namespace
