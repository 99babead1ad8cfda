#include "app/FrameCompositionPainter.h"

#include "app/CMemDC.h"
#include "tests/app/PixelProbe.h"
#include "tests/app/TestApplication.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>

namespace {

using Cells = std::array<std::uint8_t, FrameCompositionPainter::CellCount>;

const QColor untouched(128, 128, 128); // the image's colour before painting
const QColor white(255, 255, 255);
const QColor yellow(255, 255, 0);
const QColor cyan(0, 255, 255);
const QColor magenta(255, 0, 255);

constexpr int nakBase = 220;
constexpr int inBase = 300;
constexpr int outBase = 380;

// Paints the picture of three arrays onto a grey image, so unpainted pixels stay visible.
class FrameCompositionPainterTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureTestApplication();
        in.fill(0);
        out.fill(0);
        nak.fill(0);
    }
    // The picture as it reaches a target through a CMemDC whose clip box is `clip`.
    QImage Paint(const QRect& clip = QRect(0, 0, 790, 400)) {
        QImage image(790, 400, QImage::Format_RGB32);
        image.fill(untouched);
        QPainter target(&image);
        QFont font(QStringLiteral("Arial"));
        font.setPixelSize(12);
        {
            CMemDC dc(target, clip, untouched);
            FrameCompositionPainter::Paint(dc, font, in, out, nak);
        }
        target.end();
        return image;
    }
    // The column's pixels from top to bottom inclusive have this colour, the pixels just
    // above and below do not.
    static void ExpectSpan(const QImage& image, int x, int top, int bottom, const QColor& colour,
                           const char* what) {
        for (int y = top; y <= bottom; ++y) {
            ASSERT_EQ(PixelAt(image, x, y), colour)
                << what << " x=" << x << " y=" << y << " is " << Describe(PixelAt(image, x, y));
        }
        EXPECT_NE(PixelAt(image, x, top - 1), colour) << what << " above, x=" << x;
        EXPECT_NE(PixelAt(image, x, bottom + 1), colour) << what << " below, x=" << x;
    }
    Cells in;
    Cells out;
    Cells nak;
};

TEST_F(FrameCompositionPainterTest, AllZeroGivesAWhiteStripAndThreeBaseLines) {
    const QImage image = Paint();
    for (int x = 20; x <= 769; ++x) {
        for (int y = 40; y < 140; ++y) {
            ASSERT_EQ(PixelAt(image, x, y), white) << "strip x=" << x << " y=" << y;
        }
        ExpectSpan(image, x, nakBase, nakBase, yellow, "NAK base line");
        ExpectSpan(image, x, inBase, inBase, cyan, "IN base line");
        ExpectSpan(image, x, outBase, outBase, magenta, "OUT base line");
    }
    // Nothing is painted left of x = 20 or right of x = 769, nor below the OUT chart.
    for (int y = 0; y < 400; ++y) {
        ASSERT_EQ(PixelAt(image, 19, y), untouched) << "y=" << y;
        ASSERT_EQ(PixelAt(image, 770, y), untouched) << "y=" << y;
    }
    for (int x = 0; x < 790; ++x) {
        ASSERT_EQ(PixelAt(image, x, 381), untouched) << "x=" << x;
    }
}

struct BarCase {
    const char* name;
    int array; // 0 in, 1 out, 2 nak
    std::size_t cell;
    std::uint8_t value;
    QColor strip; // colour of the cell's strip column
    int barTop;   // the bar of the cell's array reaches from barTop to its base line
};

void PrintTo(const BarCase& c, std::ostream* os) {
    *os << c.name;
}

class FrameCompositionBars : public FrameCompositionPainterTest,
                             public ::testing::WithParamInterface<BarCase> {};

TEST_P(FrameCompositionBars, StripColourAndBarHeight) {
    const BarCase& c = GetParam();
    Cells* arrays[] = {&in, &out, &nak};
    (*arrays[c.array])[c.cell] = c.value;
    const QImage image = Paint();
    const int x = 20 + static_cast<int>(c.cell / 10);

    for (int y = 40; y < 140; ++y) {
        ASSERT_EQ(PixelAt(image, x, y), c.strip)
            << c.name << " strip y=" << y << " is " << Describe(PixelAt(image, x, y));
    }
    const int bases[] = {inBase, outBase, nakBase};
    const QColor colours[] = {cyan, magenta, yellow};
    for (int a = 0; a < 3; ++a) {
        const int top = a == c.array ? c.barTop : bases[a];
        ExpectSpan(image, x, top, bases[a], colours[a], c.name);
    }
    // The neighbouring column keeps its idle look.
    const int neighbour = x < 769 ? x + 1 : x - 1;
    ExpectSpan(image, neighbour, bases[c.array], bases[c.array], colours[c.array], "neighbour");
    EXPECT_EQ(PixelAt(image, neighbour, 90), white);
}

INSTANTIATE_TEST_SUITE_P(
    Cells, FrameCompositionBars,
    ::testing::Values(
        // A saturated NAK cell: its strip column turns yellow, its bar spans y = 175..220.
        BarCase{"saturated NAK", 2, 129, 255, QColor(255, 255, 0), 175},
        // An IN cell of 100: bar of 21 pixels (y = 280..300), strip (155, 255, 255).
        BarCase{"IN 100", 0, 9, 100, QColor(155, 255, 255), 280},
        // OUT values at and above 225 give the highest bar, 46 pixels.
        BarCase{"OUT 225", 1, 7499, 225, QColor(255, 30, 255), 335},
        BarCase{"OUT 226", 1, 7499, 226, QColor(255, 29, 255), 335},
        // Below 5 only the base line shows, yet the strip colour changes.
        BarCase{"OUT 4", 1, 19, 4, QColor(255, 251, 255), 380},
        // Cell 0 of a column is painted over by cells 1 to 9 in the strip; its bar still shows.
        BarCase{"NAK cell 0 of a column", 2, 120, 255, QColor(255, 255, 255), 175},
        BarCase{"IN cell 5 of a column", 0, 3455, 60, QColor(255, 255, 255), 288}),
    [](const ::testing::TestParamInfo<BarCase>& info) {
        std::string name = info.param.name;
        for (char& ch : name) {
            if (!std::isalnum(static_cast<unsigned char>(ch))) {
                ch = '_';
            }
        }
        return name;
    });

TEST_F(FrameCompositionPainterTest, BarColumnShowsTheHighestOfItsTenCells) {
    for (std::size_t i = 300; i < 310; ++i) {
        in[i] = static_cast<std::uint8_t>(10 * (i - 299)); // 10, 20, ... 100
    }
    in[305] = 200; // the highest is in the middle: bar of 40 + 1 pixels
    const QImage image = Paint();
    ExpectSpan(image, 50, inBase - 40, inBase, cyan, "highest of ten");
    // The strip shows the last cell (value 100) of the column.
    EXPECT_EQ(PixelAt(image, 50, 40), QColor(155, 255, 255));
}

TEST_F(FrameCompositionPainterTest, StripCombinesTheThreeArrays) {
    in[9] = 200;
    out[9] = 100;
    nak[9] = 50;
    const QImage image = Paint();
    EXPECT_EQ(PixelAt(image, 20, 40), QColor(55, 155, 205));
    EXPECT_EQ(PixelAt(image, 20, 139), QColor(55, 155, 205));
}

TEST_F(FrameCompositionPainterTest, CaptionsStartAtTheirPositions) {
    const QImage image = Paint();
    // Each caption leaves dark text pixels in its 12-pixel line right of x = 20, and none
    // above its top.
    for (int top : {20, 155, 235, 315}) {
        int dark = 0;
        int leftmost = 10000;
        for (int y = top; y < top + 14; ++y) {
            for (int x = 0; x < 300; ++x) {
                if (PixelAt(image, x, y).lightness() < 100) {
                    ++dark;
                    leftmost = std::min(leftmost, x);
                }
            }
        }
        EXPECT_GT(dark, 50) << "caption at y=" << top;
        EXPECT_GE(leftmost, 20) << "caption at y=" << top;
        EXPECT_LE(leftmost, 22) << "caption at y=" << top;
        for (int x = 0; x < 300; ++x) {
            EXPECT_GT(PixelAt(image, x, top - 1).lightness(), 100) << "above caption y=" << top;
        }
    }
}

} // namespace

namespace {

TEST_F(FrameCompositionPainterTest, ClipBoxGetsTheSamePixelsAndNothingOutsideChanges) {
    for (std::size_t i = 0; i < in.size(); ++i) {
        in[i] = static_cast<std::uint8_t>(i * 7);
        out[i] = static_cast<std::uint8_t>(i * 13);
        nak[i] = static_cast<std::uint8_t>(i * 3);
    }
    const QImage whole = Paint();
    // A clip box that cuts through captions, the strip and two charts.
    const QRect clip(333, 25, 250, 290);
    const QImage part = Paint(clip);
    for (int y = 0; y < 400; ++y) {
        for (int x = 0; x < 790; ++x) {
            const QColor expected = clip.contains(x, y) ? PixelAt(whole, x, y) : untouched;
            ASSERT_EQ(PixelAt(part, x, y), expected) << "x=" << x << " y=" << y;
        }
    }
}

// The picture drawn the plain way, one filled rectangle per cell and array in index order, as
// the painter's column writer must reproduce it exactly.
QImage PaintCellByCell(const Cells& in, const Cells& out, const Cells& nak) {
    QImage image(790, 400, QImage::Format_RGB32);
    image.fill(untouched);
    QPainter painter(&image);
    for (std::size_t i = 0; i < FrameCompositionPainter::CellCount; ++i) {
        const int x = 20 + static_cast<int>(i / 10);
        painter.fillRect(x, 40, 1, 100, QColor(255 - in[i], 255 - out[i], 255 - nak[i]));
        const struct {
            std::uint8_t value;
            int base;
            QColor colour;
        } bars[] = {{nak[i], nakBase, yellow}, {in[i], inBase, cyan}, {out[i], outBase, magenta}};
        for (const auto& bar : bars) {
            const int h = std::min<int>(bar.value, 225) / 5;
            painter.fillRect(x, bar.base - h, 1, h + 1, bar.colour);
        }
    }
    return image;
}

TEST_F(FrameCompositionPainterTest, StripAndBarsMatchPaintingEveryCellInOrder) {
    // Every value 0..255 in each array, in columns that mix high and low cells.
    for (std::size_t i = 0; i < in.size(); ++i) {
        in[i] = static_cast<std::uint8_t>(i * 37 + i / 10);
        out[i] = static_cast<std::uint8_t>(i * 101 + 7);
        nak[i] = static_cast<std::uint8_t>((i % 10 == 9) ? 0 : i * 53 + 3);
    }
    const QImage fast = Paint();
    const QImage reference = PaintCellByCell(in, out, nak);
    // The rows of the strip and of the three charts; the captions lie between them.
    const int rows[][2] = {
        {40, 139}, {nakBase - 46, nakBase}, {inBase - 46, inBase}, {outBase - 46, outBase + 1}};
    for (const auto& range : rows) {
        for (int y = range[0]; y <= range[1]; ++y) {
            for (int x = 0; x < 790; ++x) {
                ASSERT_EQ(PixelAt(fast, x, y), PixelAt(reference, x, y))
                    << "x=" << x << " y=" << y << " is " << Describe(PixelAt(fast, x, y));
            }
        }
    }
}

} // namespace
