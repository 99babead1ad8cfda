// The GUI thread's work every 20 ms: one Decay of the three arrays and one full paint of the
// frame composition view (30 000 cells, captions, into the off-screen image, then copied onto
// the window's surface).

#include "app/CMemDC.h"
#include "app/FrameCompositionPainter.h"
#include "decomposer/UsbFrameDecomposer.h"
#include "usbdk/PacketBuilders.h"
#include "usbdk/UsbElementFactory.h"
#include "usbdk/UsbTransactionElement.h"

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr int ViewWidth = 790;
constexpr int ViewHeight = 400;

void EnsureApplication() {
    static int argc = 1;
    static char name[] = "bench_view";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        new QApplication(argc, argv);
    }
}

// A decomposer holding busy full-speed traffic: IN, OUT and NAKed transactions over the frame.
void FillWithTraffic(UsbFrameDecomposer& decomposer) {
    decomposer.Start();
    std::vector<std::uint8_t> payload(256, 0);
    const std::uint8_t tokens[] = {0x69, 0xE1, 0x69};
    const std::uint8_t handshakes[] = {0xD2, 0xD2, 0x5A};
    for (int repeat = 0; repeat < 30; ++repeat) {
        for (int k = 0; k < 36; ++k) {
            auto* element = static_cast<usbdk::UsbTransactionElement*>(
                usbdk::GetElementFactory().Create(usbdk::UsbElementKind::Transaction));
            const double time = k * 0.0000275;
            const usbdk::PacketBytes token = usbdk::MakeTokenPacket(tokens[k % 3], 0, 0);
            const usbdk::PacketBytes data = usbdk::MakeDataPacket(0xC3, payload.data(), 12);
            const usbdk::PacketBytes handshake = usbdk::MakeHandshakePacket(handshakes[k % 3]);
            element->SetToken(usbdk::CreatePacket(token.Data(), token.Length(), time,
                                                  usbdk::UsbSpeed::Full, false));
            element->SetData(usbdk::CreatePacket(data.Data(), data.Length(), time + 4e-6,
                                                 usbdk::UsbSpeed::Full, false));
            element->SetHandshake(usbdk::CreatePacket(handshake.Data(), handshake.Length(),
                                                      time + 16e-6, usbdk::UsbSpeed::Full, false));
            decomposer.OnElement(element);
            element->Release();
        }
    }
}

// One paint of the view: copy the cells out, paint into the off-screen image, copy it over.
void PaintView(UsbFrameDecomposer& decomposer, QPainter& window, const QFont& font) {
    CMemDC dc(window, QRect(0, 0, ViewWidth, ViewHeight));
    std::array<std::uint8_t, UsbFrameDecomposer::CellCount> in;
    std::array<std::uint8_t, UsbFrameDecomposer::CellCount> out;
    std::array<std::uint8_t, UsbFrameDecomposer::CellCount> nak;
    decomposer.CopyCells(in.data(), out.data(), nak.data());
    FrameCompositionPainter::Paint(dc, font, in, out, nak);
}

QFont CaptionFont() {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(12);
    return font;
}

void BM_ViewPaint(benchmark::State& state) {
    EnsureApplication();
    UsbFrameDecomposer decomposer;
    FillWithTraffic(decomposer);
    QImage surface(ViewWidth, ViewHeight, QImage::Format_RGB32);
    QPainter window(&surface);
    const QFont font = CaptionFont();
    for (auto _ : state) {
        PaintView(decomposer, window, font);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ViewPaint)->Unit(benchmark::kMicrosecond);

void BM_Decay(benchmark::State& state) {
    UsbFrameDecomposer decomposer;
    FillWithTraffic(decomposer);
    for (auto _ : state) {
        decomposer.Decay();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Decay)->Unit(benchmark::kMicrosecond);

// What one 20 ms timer tick costs the GUI thread: Decay, then the full paint.
void BM_TimerTick(benchmark::State& state) {
    EnsureApplication();
    UsbFrameDecomposer decomposer;
    FillWithTraffic(decomposer);
    QImage surface(ViewWidth, ViewHeight, QImage::Format_RGB32);
    QPainter window(&surface);
    const QFont font = CaptionFont();
    for (auto _ : state) {
        decomposer.Decay();
        PaintView(decomposer, window, font);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TimerTick)->Unit(benchmark::kMicrosecond);

} // namespace
