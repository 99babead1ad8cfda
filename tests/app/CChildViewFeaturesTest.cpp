// The view's kept image, freeze, legend and point-and-read readout.

#include "app/CChildView.h"
#include "app/CMemDC.h"
#include "app/FrameCompositionImage.h"
#include "app/FrameCompositionPainter.h"
#include "app/FrameReadout.h"

#include "decomposer/UsbFrameDecomposer.h"
#include "tests/app/PixelProbe.h"
#include "tests/app/TestApplication.h"
#include "usbdk/PacketBuilders.h"
#include "usbdk/UsbElementFactory.h"
#include "usbdk/UsbTransactionElement.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

using Cells = std::array<std::uint8_t, FrameCompositionPainter::CellCount>;

// An IN transaction with a token of 3 bytes at `time` seconds after the frame start.
void FeedInToken(UsbFrameDecomposer& decomposer, double time, usbdk::UsbSpeed speed) {
    auto* element = static_cast<usbdk::UsbTransactionElement*>(
        usbdk::GetElementFactory().Create(usbdk::UsbElementKind::Transaction));
    const usbdk::PacketBytes token = usbdk::MakeTokenPacket(0x69, 1, 0);
    element->SetToken(usbdk::CreatePacket(token.Data(), token.Length(), time, speed, false));
    decomposer.OnElement(element);
    element->Release();
}

QImage PaintedByPainter(const Cells& in, const Cells& out, const Cells& nak, QFont font) {
    QImage image(790, 400, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter target(&image);
    {
        CMemDC dc(target, image.rect());
        FrameCompositionPainter::Paint(dc, font, in, out, nak);
    }
    return image;
}

QFont CaptionFont() {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(12);
    return font;
}

void ExpectSameImage(const QImage& got, const QImage& expected, const char* what) {
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            ASSERT_EQ(PixelAt(got, x, y), PixelAt(expected, x, y))
                << what << " x=" << x << " y=" << y;
        }
    }
}

class KeptImageTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureTestApplication(); }
    static void Fill(Cells& cells, unsigned seed) {
        for (std::size_t i = 0; i < cells.size(); ++i) {
            cells[i] = static_cast<std::uint8_t>((i * seed + i / 10 * 7) % 256);
        }
    }
};

// Updates of a kept image, one picture after another, leave exactly the pixels of a fresh
// paint of the last picture; each update reports the rectangles it changed, and no pixel
// outside them differs from the picture before.
TEST_F(KeptImageTest, UpdatesGiveThePixelsOfAFreshPaintAndReportWhatChanged) {
    FrameCompositionImage kept;
    kept.Prepare(QSize(790, 400), CaptionFont(), false);
    Cells in{}, out{}, nak{};
    QRegion changed = kept.Update(in, out, nak);
    EXPECT_EQ(changed.boundingRect(), FrameCompositionPainter::CellsRect());
    ExpectSameImage(kept.Image(), PaintedByPainter(in, out, nak, CaptionFont()), "all zero");

    struct Step {
        unsigned inSeed, outSeed, nakSeed;
    };
    for (const Step step : {Step{37, 101, 53}, Step{5, 0, 211}, Step{0, 0, 0}, Step{37, 1, 3}}) {
        const QImage before = kept.Image().copy();
        Fill(in, step.inSeed);
        Fill(out, step.outSeed);
        Fill(nak, step.nakSeed);
        changed = kept.Update(in, out, nak);
        const QImage after = kept.Image();
        ExpectSameImage(after, PaintedByPainter(in, out, nak, CaptionFont()), "after update");
        for (int y = 0; y < 400; ++y) {
            for (int x = 0; x < 790; ++x) {
                if (!changed.contains(QPoint(x, y))) {
                    ASSERT_EQ(PixelAt(after, x, y), PixelAt(before, x, y))
                        << "outside the changed region x=" << x << " y=" << y;
                }
            }
        }
    }
    // Nothing changed: nothing to repaint.
    EXPECT_TRUE(kept.Update(in, out, nak).isEmpty());
}

// Changes of several Compares written by one Write, onto a larger surface with the picture at
// an offset: the picture's pixels are those of a fresh paint of the last cells, and nothing
// outside the changed rectangles (at the offset) is touched.
TEST_F(KeptImageTest, ChangesAddUpAndGoOntoAnotherSurfaceAtItsOffset) {
    FrameCompositionImage kept;
    kept.Prepare(QSize(790, 400), CaptionFont(), false);
    Cells in{}, out{}, nak{};
    const QPoint at(13, 29);
    QImage window(900, 450, QImage::Format_ARGB32_Premultiplied);
    window.fill(0xFF123456);
    {
        QPainter painter(&window);
        painter.drawImage(at, PaintedByPainter(in, out, nak, CaptionFont()));
    }
    kept.Update(in, out, nak);
    const FrameCompositionImage::Surface surface{window.bits(), window.bytesPerLine(),
                                                 window.width(), window.height(), at};
    QRegion changed;
    for (const unsigned seed : {37u, 5u}) {
        Fill(in, seed);
        Fill(out, seed * 3);
        Fill(nak, seed + 11);
        changed += kept.Compare(in, out, nak);
    }
    const QImage before = window.copy();
    kept.Write(surface);
    EXPECT_FALSE(kept.HasChanges());
    const QImage expected = PaintedByPainter(in, out, nak, CaptionFont());
    for (int y = 0; y < window.height(); ++y) {
        for (int x = 0; x < window.width(); ++x) {
            const QPoint p(x, y);
            if (changed.translated(at).contains(p)) {
                ASSERT_EQ(PixelAt(window, x, y), PixelAt(expected, x - at.x(), y - at.y()))
                    << "x=" << x << " y=" << y;
            } else {
                ASSERT_EQ(PixelAt(window, x, y), PixelAt(before, x, y))
                    << "outside the changes x=" << x << " y=" << y;
            }
        }
    }
}

TEST_F(KeptImageTest, OneChangedCellRepaintsItsColumnOnly) {
    FrameCompositionImage kept;
    kept.Prepare(QSize(790, 400), CaptionFont(), false);
    Cells in{}, out{}, nak{};
    kept.Update(in, out, nak);
    in[109] = 100; // column 10 (x = 30): strip colour and an IN bar of 20 above the base line
    const QRegion changed = kept.Update(in, out, nak);
    EXPECT_EQ(changed, QRegion(QRect(30, 40, 1, 100)) + QRegion(QRect(30, 280, 1, 21)));
}

class CChildViewFeaturesTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureTestApplication();
        decomposer.Start();
    }
    static QImage Shown(CChildView& view) {
        return view.grab().toImage().copy(view.contentsRect());
    }
    UsbFrameDecomposer decomposer;
};

// Ticks write their changes straight onto the window's own pixels: after ticks with changing
// traffic, after a repaint of part of the view from the kept image, and after a resize, the
// window shows exactly what a fresh paint of the view shows.
TEST_F(CChildViewFeaturesTest, TheWindowShowsWhatAFreshPaintShowsAfterTicks) {
    CChildView view(decomposer);
    view.resize(view.sizeHint());
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    auto window = [&] {
        return QGuiApplication::primaryScreen()
            ->grabWindow(view.winId())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    auto fresh = [&] { return view.grab().toImage().convertToFormat(QImage::Format_RGB32); };
    const QImage first = window();
    ASSERT_EQ(first.size(), view.size());
    for (int tick = 0; tick < 12; ++tick) {
        for (int k = 0; k < 20; ++k) {
            FeedInToken(decomposer, (k * 48 + tick * 7) * 1e-6, usbdk::UsbSpeed::Full);
        }
        view.Tick();
        if (tick == 5) {
            view.repaint(QRect(100, 150, 200, 120)); // a paint from the kept image
        }
        if (tick == 8) {
            view.resize(view.sizeHint() + QSize(40, 10));
            QApplication::processEvents();
        }
        const QImage shown = window();
        ASSERT_EQ(shown, fresh()) << "tick " << tick;
    }
}

TEST_F(CChildViewFeaturesTest, FrozenViewKeepsItsPictureWhileElementsArriveAndUnfreezeShowsThem) {
    CChildView view(decomposer);
    view.resize(view.sizeHint());
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    FeedInToken(decomposer, 0.0, usbdk::UsbSpeed::Full); // cells 0..19 at 10
    view.Tick();
    const QImage before = Shown(view);
    EXPECT_EQ(PixelAt(before, 21, 100), QColor(255 - 7, 255, 255)); // 10 decayed once to 7

    view.SetFrozen(true);
    for (int i = 0; i < 20; ++i) {
        FeedInToken(decomposer, 0.0, usbdk::UsbSpeed::Full);
        FeedInToken(decomposer, 0.0005, usbdk::UsbSpeed::Full); // cells 3750..3769
        view.Tick();
    }
    QTest::qWait(3 * CChildView::TimerPeriodMs);
    view.update();
    ExpectSameImage(Shown(view), before, "frozen");

    // Unfreezing paints the decomposer's cells of this moment.
    view.SetFrozen(false);
    std::uint8_t in[UsbFrameDecomposer::CellCount], out[UsbFrameDecomposer::CellCount],
        nak[UsbFrameDecomposer::CellCount];
    decomposer.CopyCells(in, out, nak);
    ASSERT_GT(in[3759], 0);
    const QImage after = Shown(view);
    EXPECT_EQ(PixelAt(after, 20 + 375, 100), QColor(255 - in[3759], 255, 255));
    EXPECT_EQ(PixelAt(after, 21, 100), QColor(255 - in[19], 255, 255));
}

TEST_F(CChildViewFeaturesTest, LegendLiesRightOfTheChartsAndLeavesThePictureAsItIs) {
    FeedInToken(decomposer, 0.0, usbdk::UsbSpeed::Full);
    CChildView plain(decomposer);
    plain.resize(plain.sizeHint());
    CChildView withLegend(decomposer);
    withLegend.SetLegendVisible(true);
    withLegend.resize(withLegend.sizeHint());
    EXPECT_GE(withLegend.sizeHint().width(), plain.sizeHint().width() + 150);

    const QImage a = Shown(plain);
    const QImage b = Shown(withLegend);
    ExpectSameImage(b.copy(0, 0, 790, 400), a.copy(0, 0, 790, 400), "picture with legend");
    // The legend's IN swatch is cyan, and there is text right of x = 790.
    int cyanPixels = 0;
    int dark = 0;
    for (int y = 40; y < 380; ++y) {
        for (int x = 790; x < b.width(); ++x) {
            cyanPixels += PixelAt(b, x, y) == QColor(0, 255, 255);
            dark += PixelAt(b, x, y).lightness() < 100;
        }
    }
    EXPECT_GE(cyanPixels, 50);
    EXPECT_GE(dark, 200);
}

struct ReadoutCase {
    const char* name;
    usbdk::UsbSpeed speed;
    QPoint point; // view coordinates
    const char* text;
};

void PrintTo(const ReadoutCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadoutAtPoints : public CChildViewFeaturesTest,
                        public ::testing::WithParamInterface<ReadoutCase> {};

// The cells: a token at the frame start (cells 0..19 at full speed, 0..3 at high speed), and
// column 749's last cell raised by a token near the frame's end.
TEST_P(ReadoutAtPoints, GivesTheColumnsTimeSpanAndValues) {
    const ReadoutCase& c = GetParam();
    const double period = c.speed == usbdk::UsbSpeed::High ? 0.000125 : 0.001;
    FeedInToken(decomposer, 0.0, c.speed);
    FeedInToken(decomposer, 0.0, c.speed);
    FeedInToken(decomposer, period * 7499 / 7500, c.speed);
    CChildView view(decomposer);
    view.resize(view.sizeHint());
    (void)Shown(view); // paints, taking the cells
    EXPECT_EQ(view.ReadoutAt(c.point), QString::fromUtf8(c.text)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Points, ReadoutAtPoints,
    ::testing::Values(
        ReadoutCase{"FullColumn20Strip",
                    usbdk::UsbSpeed::Full,
                    {20, 40},
                    "0–1 µs of 1000 µs: IN 20 (last 20), OUT 0 (last 0), NAK 0 (last 0)"},
        ReadoutCase{"FullColumn20InChartBase",
                    usbdk::UsbSpeed::Full,
                    {20, 300},
                    "0–1 µs of 1000 µs: IN 20 (last 20), OUT 0 (last 0), NAK 0 (last 0)"},
        ReadoutCase{"FullColumn769",
                    usbdk::UsbSpeed::Full,
                    {769, 139},
                    "999–1000 µs of 1000 µs: IN 10 (last 10), OUT 0 (last 0), NAK 0 (last 0)"},
        ReadoutCase{"FullColumn299",
                    usbdk::UsbSpeed::Full,
                    {299, 175},
                    "372–373 µs of 1000 µs: IN 0 (last 0), OUT 0 (last 0), NAK 0 (last 0)"},
        ReadoutCase{"HighColumn20",
                    usbdk::UsbSpeed::High,
                    {20, 380},
                    "0.0–0.2 µs of 125 µs: IN 20 (last 0), OUT 0 (last 0), NAK 0 (last 0)"},
        ReadoutCase{"HighColumn243",
                    usbdk::UsbSpeed::High,
                    {243, 100},
                    "37.2–37.3 µs of 125 µs: IN 0 (last 0), OUT 0 (last 0), NAK 0 (last 0)"},
        ReadoutCase{"HighColumn769",
                    usbdk::UsbSpeed::High,
                    {769, 255},
                    "124.8–125.0 µs of 125 µs: IN 10 (last 10), OUT 0 (last 0), NAK 0 (last 0)"},
        ReadoutCase{"LeftOfColumn20", usbdk::UsbSpeed::Full, {19, 100}, ""},
        ReadoutCase{"RightOfColumn769", usbdk::UsbSpeed::Full, {770, 100}, ""},
        ReadoutCase{"AboveTheStrip", usbdk::UsbSpeed::Full, {100, 39}, ""},
        ReadoutCase{"BetweenStripAndNakChart", usbdk::UsbSpeed::Full, {100, 150}, ""},
        ReadoutCase{"AboveTheNakChart", usbdk::UsbSpeed::Full, {100, 174}, ""},
        ReadoutCase{"AboveTheInChart", usbdk::UsbSpeed::Full, {100, 254}, ""},
        ReadoutCase{"BelowTheOutChart", usbdk::UsbSpeed::Full, {100, 381}, ""}),
    [](const ::testing::TestParamInfo<ReadoutCase>& info) { return info.param.name; });

TEST_F(CChildViewFeaturesTest, PointingWithTheMouseOrTheKeysReportsTheReadout) {
    FeedInToken(decomposer, 0.0, usbdk::UsbSpeed::Full);
    CChildView view(decomposer);
    view.resize(view.sizeHint());
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QSignalSpy spy(&view, &CChildView::ReadoutChanged);
    const QPoint edge = view.contentsRect().topLeft();

    QTest::mouseMove(&view, edge + QPoint(21, 90));
    ASSERT_FALSE(spy.isEmpty());
    // The timer may have let the cells of 10 fade to 7 or 4 by now.
    const QString read = spy.last()[0].toString();
    EXPECT_TRUE(
        read.contains(QRegularExpression(QStringLiteral("^1–3 µs of 1000 µs: IN (10|7|4) "))))
        << read.toStdString();
    QTest::mouseMove(&view, edge + QPoint(400, 150));
    EXPECT_EQ(spy.last()[0].toString(), QString());

    // Without the mouse: the arrow keys step the column from the first one; Escape stops.
    QTest::keyClick(&view, Qt::Key_Right);
    EXPECT_TRUE(spy.last()[0].toString().startsWith(QStringLiteral("0–1 µs of 1000 µs")));
    QTest::keyClick(&view, Qt::Key_End);
    EXPECT_TRUE(spy.last()[0].toString().startsWith(QStringLiteral("999–1000 µs")));
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_EQ(spy.last()[0].toString(), QString());
}

} // namespace
