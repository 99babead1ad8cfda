// The GUI thread's work every 20 ms: one Decay of the three arrays and one full paint of the
// frame composition view (30 000 cells, captions, into the off-screen image, then copied onto
// the window's surface). The cells are refilled before every timed iteration, outside the
// timing, so each one paints a busy picture instead of one that decay has emptied, and the
// caches are filled with other data, as the recording's threads leave them for a GUI thread
// that wakes every 20 ms.

#include "app/CChildView.h"
#include "app/CMemDC.h"
#include "app/FrameCompositionPainter.h"
#include "decomposer/UsbFrameDecomposer.h"
#include "usbdk/PacketBuilders.h"
#include "usbdk/UsbElementFactory.h"
#include "usbdk/UsbTransactionElement.h"

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QKeyEvent>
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

// A decomposer holding busy full-speed traffic: IN, OUT and NAKed transactions over the whole
// frame. Each call moves the transactions by half their spacing and changes how often they were
// seen, so that a view which repaints only what changed finds nearly every column changed, as
// in a live high-speed recording.
void FillWithTraffic(UsbFrameDecomposer& decomposer) {
    static int variant = 0;
    variant = (variant + 1) % 2;
    const double spacing = 0.00001375;
    const double shift = variant * spacing / 2;
    const int repeats = variant == 0 ? 30 : 12;
    decomposer.Start();
    std::vector<std::uint8_t> payload(256, 0);
    const std::uint8_t tokens[] = {0x69, 0xE1, 0x69};
    const std::uint8_t handshakes[] = {0xD2, 0xD2, 0x5A};
    for (int repeat = 0; repeat < repeats; ++repeat) {
        for (int k = 0; k < 72; ++k) {
            auto* element = static_cast<usbdk::UsbTransactionElement*>(
                usbdk::GetElementFactory().Create(usbdk::UsbElementKind::Transaction));
            const double time = k * spacing + shift;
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

// Writes 8 MiB of other data, so that the next tick finds little of its own in the caches.
void EvictCaches() {
    static std::vector<std::uint8_t> other(std::size_t{1} << 23);
    for (std::size_t i = 0; i < other.size(); i += 64) {
        other[i] = static_cast<std::uint8_t>(other[i] + 1);
    }
    benchmark::ClobberMemory();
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
        state.PauseTiming();
        FillWithTraffic(decomposer);
        EvictCaches();
        state.ResumeTiming();
        PaintView(decomposer, window, font);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ViewPaint)->Unit(benchmark::kMicrosecond);

void BM_Decay(benchmark::State& state) {
    UsbFrameDecomposer decomposer;
    FillWithTraffic(decomposer);
    for (auto _ : state) {
        state.PauseTiming();
        FillWithTraffic(decomposer);
        EvictCaches();
        state.ResumeTiming();
        decomposer.Decay();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Decay)->Unit(benchmark::kMicrosecond);

// The paint of a view that allocates and fills its off-screen image and draws the captions on
// every tick (as the view once did): Decay, then the full paint.
void BM_TimerTickFreshImage(benchmark::State& state) {
    EnsureApplication();
    UsbFrameDecomposer decomposer;
    FillWithTraffic(decomposer);
    QImage surface(ViewWidth, ViewHeight, QImage::Format_RGB32);
    QPainter window(&surface);
    const QFont font = CaptionFont();
    for (auto _ : state) {
        state.PauseTiming();
        FillWithTraffic(decomposer);
        EvictCaches();
        state.ResumeTiming();
        decomposer.Decay();
        PaintView(decomposer, window, font);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TimerTickFreshImage)->Unit(benchmark::kMicrosecond);

// The view's own tick, shown on the offscreen platform: Decay, then the repaint of the cells'
// rectangle through Qt's backing store from the image the view keeps. `legend` and `pointing`
// switch on the legend and a readout under the pointer, which must add nothing measurable.
void ViewTick(benchmark::State& state, bool legend, bool pointing) {
    EnsureApplication();
    UsbFrameDecomposer decomposer;
    CChildView view(decomposer);
    view.SetLegendVisible(legend);
    view.resize(view.sizeHint());
    view.show();
    QApplication::processEvents();
    if (pointing) {
        // The keyboard's read-out column: the same readout as the mouse pointer.
        QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
        for (int i = 0; i < 300; ++i) {
            QApplication::sendEvent(&view, &right);
        }
    }
    for (auto _ : state) {
        state.PauseTiming();
        FillWithTraffic(decomposer);
        EvictCaches();
        state.ResumeTiming();
        view.Tick();
        benchmark::ClobberMemory();
    }
    if (pointing && view.CurrentReadout().isEmpty()) {
        state.SkipWithError("no readout");
    }
}

void BM_ViewTick(benchmark::State& state) {
    ViewTick(state, false, false);
}
BENCHMARK(BM_ViewTick)->Unit(benchmark::kMicrosecond);

void BM_ViewTickWithLegendAndReadout(benchmark::State& state) {
    ViewTick(state, true, true);
}
BENCHMARK(BM_ViewTickWithLegendAndReadout)->Unit(benchmark::kMicrosecond);

// The same tick when the view repainted its whole client area and the client edge every time
// (the cost of the Qt repaint path alone, for comparison).
void BM_ViewRepaintWhole(benchmark::State& state) {
    EnsureApplication();
    UsbFrameDecomposer decomposer;
    CChildView view(decomposer);
    view.resize(view.sizeHint());
    view.show();
    QApplication::processEvents();
    for (auto _ : state) {
        state.PauseTiming();
        FillWithTraffic(decomposer);
        EvictCaches();
        state.ResumeTiming();
        decomposer.Decay();
        view.repaint();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ViewRepaintWhole)->Unit(benchmark::kMicrosecond);

} // namespace
