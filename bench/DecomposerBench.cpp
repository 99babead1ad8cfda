// Cost of the frame decomposer's hot paths: marking one transaction on the recording thread,
// and the view's Decay and CopyCells on the GUI thread.

#include "decomposer/DeviceFilterSink.h"
#include "decomposer/UsbFrameDecomposer.h"
#include "usbdk/PacketBuilders.h"
#include "usbdk/UsbElementFactory.h"
#include "usbdk/UsbPid.h"
#include "usbdk/UsbTransactionElement.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// An IN transaction with a payload of payloadLength bytes and an ACK, 100 cells into the frame.
usbdk::UsbTransactionElement* InTransaction(std::uint32_t payloadLength, usbdk::UsbSpeed speed,
                                            double period) {
    // The caller owns the returned element and must call Release on it once, after its last
    // OnElement.
    auto* t = static_cast<usbdk::UsbTransactionElement*>(
        usbdk::GetElementFactory().Create(usbdk::UsbElementKind::Transaction));
    const std::vector<std::uint8_t> payload(payloadLength, 0);
    // A cell is 1/7500 of the period: about 133 ns for a 1 ms frame, about 16.7 ns for a 125 us
    // microframe. Times given in cells therefore keep their place in the frame at either speed.
    const double cell = period / 7500.0;
    t->token = usbdk::UsbPacket(usbdk::MakeTokenPacket(usbdk::Pid::In, 1, 1), 100 * cell, speed);
    t->data = usbdk::UsbPacket(
        usbdk::MakeDataPacket(usbdk::Pid::Data0, payload.data(), payloadLength), 200 * cell, speed);
    // The ACK moves back with the payload, five cells per byte, with 4 bytes added to the payload
    // length: 64 bytes put it at cell 200 + 68 * 5 = 540, 512 at 2780 and 1000 at 5220. From 1456
    // bytes on it would land at cell 7500 or later, outside the period.
    t->handshake = usbdk::UsbPacket(usbdk::MakeHandshakePacket(usbdk::Pid::Ack),
                                    (200 + (payloadLength + 4) * 5) * cell, speed);
    return t;
}

// Builds the element before the timed loop and hands the same one over in each pass, timestamps
// unchanged, so the figure holds OnElement without the cost of making packets.
void MarkTransaction(benchmark::State& state, std::uint32_t payloadLength, usbdk::UsbSpeed speed,
                     double period) {
    UsbFrameDecomposer decomposer;
    usbdk::UsbTransactionElement* t = InTransaction(payloadLength, speed, period);
    for (auto _ : state) {
        decomposer.OnElement(t);
    }
    benchmark::DoNotOptimize(decomposer.GetFrameStart());
    t->Release();
    state.SetItemsProcessed(state.iterations());
}

// The same through the device filter in front of the decomposer, filtering on the
// transaction's own device (so it is still marked) or set to none.
void MarkThroughFilter(benchmark::State& state, std::uint32_t payloadLength, usbdk::UsbSpeed speed,
                       double period, bool filtering) {
    UsbFrameDecomposer decomposer;
    DeviceFilterSink filter;
    // The filter keeps a plain pointer, so the decomposer is declared first and thereby destroyed
    // last.
    filter.next = &decomposer;
    if (filtering) {
        // Goes with the 1, 1 that InTransaction puts in the token; if the two stopped matching,
        // the run would no longer time marking.
        filter.SetFilter(DeviceFilter{1, 1});
    }
    usbdk::UsbTransactionElement* t = InTransaction(payloadLength, speed, period);
    for (auto _ : state) {
        filter.OnElement(t);
    }
    benchmark::DoNotOptimize(decomposer.GetFrameStart());
    t->Release();
    state.SetItemsProcessed(state.iterations());
}

void BM_OnElementFullSpeedIn64ThroughFilter(benchmark::State& state) {
    MarkThroughFilter(state, 64, usbdk::UsbSpeed::Full, 0.001, true);
}
BENCHMARK(BM_OnElementFullSpeedIn64ThroughFilter);

// SetFilter is not called here, so set against BM_OnElementFullSpeedIn64 this shows what the extra
// hop through an unset filter costs.
void BM_OnElementFullSpeedIn64ThroughIdleFilter(benchmark::State& state) {
    MarkThroughFilter(state, 64, usbdk::UsbSpeed::Full, 0.001, false);
}
BENCHMARK(BM_OnElementFullSpeedIn64ThroughIdleFilter);

void BM_OnElementHighSpeedIn512ThroughFilter(benchmark::State& state) {
    MarkThroughFilter(state, 512, usbdk::UsbSpeed::High, 0.000125, true);
}
BENCHMARK(BM_OnElementHighSpeedIn512ThroughFilter);

// The filter's own cost per element, with nothing behind it.
void BM_DeviceFilterAlone(benchmark::State& state) {
    DeviceFilterSink filter;
    filter.SetFilter(DeviceFilter{1, 1});
    usbdk::UsbTransactionElement* t = InTransaction(64, usbdk::UsbSpeed::Full, 0.001);
    for (auto _ : state) {
        filter.OnElement(t);
    }
    benchmark::DoNotOptimize(filter.GetFilter());
    t->Release();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DeviceFilterAlone);

void BM_OnElementFullSpeedIn64(benchmark::State& state) {
    MarkTransaction(state, 64, usbdk::UsbSpeed::Full, 0.001);
}
BENCHMARK(BM_OnElementFullSpeedIn64);

void BM_OnElementHighSpeedIn512(benchmark::State& state) {
    MarkTransaction(state, 512, usbdk::UsbSpeed::High, 0.000125);
}
BENCHMARK(BM_OnElementHighSpeedIn512);

void BM_Decay(benchmark::State& state) {
    UsbFrameDecomposer decomposer;
    usbdk::UsbTransactionElement* t = InTransaction(1000, usbdk::UsbSpeed::High, 0.000125);
    // Marks are laid down before timing starts, so the loop measures Decay alone, each pass
    // working on what the previous one left.
    for (int i = 0; i < 30; ++i) {
        decomposer.OnElement(t);
    }
    for (auto _ : state) {
        decomposer.Decay();
    }
    t->Release();
}
BENCHMARK(BM_Decay)->Unit(benchmark::kMicrosecond);

void BM_CopyCells(benchmark::State& state) {
    UsbFrameDecomposer decomposer;
    UsbFrameDecomposer::Cells in{};
    UsbFrameDecomposer::Cells out{};
    UsbFrameDecomposer::Cells nak{};
    for (auto _ : state) {
        decomposer.CopyCells(in.data(), out.data(), nak.data());
        benchmark::DoNotOptimize(in.data());
        // Makes the compiler assume the written cells are read, so the copies cannot be dropped as
        // dead stores.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CopyCells)->Unit(benchmark::kMicrosecond);

} // namespace
