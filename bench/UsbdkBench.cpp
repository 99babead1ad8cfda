// Hot paths of the packet codec and the element model: they run once per captured packet.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "usbdk/PacketBuilders.h"
#include "usbdk/UsbCrc.h"
#include "usbdk/UsbElementFactory.h"
#include "usbdk/UsbPid.h"
#include "usbdk/UsbTransactionElement.h"

namespace {

// Byte i is (i * 7 + 3) mod 256, so the contents are the same on every run: 3, 10, 17 and so on,
// up to 255 at i = 36, then 6 at i = 37. As 7 is odd, all 256 values occur before the pattern
// repeats.
std::vector<std::uint8_t> Payload(std::size_t length) {
    std::vector<std::uint8_t> data(length);
    for (std::size_t i = 0; i < length; ++i) {
        data[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    return data;
}

void BM_Crc5Token(benchmark::State& state) {
    // The CRC5 of a USB token covers 11 bits, 7 of address and 4 of endpoint, hence two bytes here
    // and a length of 11 below.
    std::uint8_t field[2] = {0x15, 0x07};
    for (auto _ : state) {
        // Makes the compiler assume the bytes may have changed, so it cannot work out the CRC once
        // and reuse it for each pass.
        benchmark::DoNotOptimize(field);
        benchmark::DoNotOptimize(usbdk::Crc5(field, 11));
    }
}
BENCHMARK(BM_Crc5Token);

void BM_Crc16Payload512(benchmark::State& state) {
    const std::vector<std::uint8_t> data = Payload(512);
    for (auto _ : state) {
        benchmark::DoNotOptimize(usbdk::Crc16(data.data(), 512));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 512);
}
BENCHMARK(BM_Crc16Payload512);

void BM_CheckDataPacket(benchmark::State& state) {
    const std::vector<std::uint8_t> data = Payload(static_cast<std::size_t>(state.range(0)));
    // Built before the loop, so the timing covers Check() alone and not the making of the packet.
    const usbdk::UsbPacket packet(usbdk::MakeDataPacket(usbdk::Pid::Data0, data.data(),
                                                        static_cast<std::uint32_t>(data.size())),
                                  0.0, usbdk::UsbSpeed::High);
    for (auto _ : state) {
        benchmark::DoNotOptimize(packet.Check());
    }
}
// Payload sizes in bytes; comparing them separates the cost per byte from the fixed cost of a
// check.
BENCHMARK(BM_CheckDataPacket)->Arg(8)->Arg(64)->Arg(512);

void BM_CheckTokenPacket(benchmark::State& state) {
    const usbdk::UsbPacket packet(usbdk::MakeTokenPacket(usbdk::Pid::In, 21, 3), 0.0,
                                  usbdk::UsbSpeed::Full);
    for (auto _ : state) {
        benchmark::DoNotOptimize(packet.Check());
    }
}
BENCHMARK(BM_CheckTokenPacket);

void BM_ElementCreateRelease(benchmark::State& state) {
    usbdk::UsbElementFactory& factory = usbdk::GetElementFactory();
    const auto kind = static_cast<std::uint32_t>(state.range(0));
    for (auto _ : state) {
        usbdk::UsbElement* element = factory.Create(kind);
        benchmark::DoNotOptimize(element);
        // Pairs with the Create() of the same pass, so the figure is the cost of both together.
        element->Release();
    }
}
// These are element kinds passed to Create(), not sizes.
BENCHMARK(BM_ElementCreateRelease)->Arg(1)->Arg(2)->Arg(5);

// A full IN transaction as the assembler builds it: token, 64-byte data, handshake.
void BM_TransactionFillRelease(benchmark::State& state) {
    usbdk::UsbElementFactory& factory = usbdk::GetElementFactory();
    const usbdk::UsbPacket token(usbdk::MakeTokenPacket(usbdk::Pid::In, 5, 1), 1.0,
                                 usbdk::UsbSpeed::Full);
    const std::vector<std::uint8_t> data = Payload(64);
    const usbdk::UsbPacket dataPacket(usbdk::MakeDataPacket(usbdk::Pid::Data1, data.data(), 64),
                                      1.1, usbdk::UsbSpeed::Full);
    const usbdk::UsbPacket ack(usbdk::MakeHandshakePacket(usbdk::Pid::Ack), 1.2,
                               usbdk::UsbSpeed::Full);
    for (auto _ : state) {
        // The cast is unchecked and holds only because the kind asked for is Transaction; change
        // the two together.
        auto* element = static_cast<usbdk::UsbTransactionElement*>(
            factory.Create(usbdk::UsbElementKind::Transaction));
        element->SetToken(token);
        element->SetData(dataPacket);
        element->SetHandshake(ack);
        benchmark::DoNotOptimize(element->GetTime());
        element->Release();
    }
}
BENCHMARK(BM_TransactionFillRelease);

} // namespace
