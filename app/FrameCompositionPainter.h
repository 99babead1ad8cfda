#pragma once

#include <QFont>
#include <QPainter>
#include <QPoint>
#include <QRect>

#include <cstddef>
#include <cstdint>
#include <span>

class CMemDC;

// Paints the frame composition picture (captions, colour strip, NAK, IN and OUT bar charts)
// from the three occupancy arrays, in view pixels. Used by CChildView's paint handler and by the
// view benchmark.
class FrameCompositionPainter {
public:
    static constexpr std::size_t CellCount = 7500;
    static constexpr int CellsPerColumn = 10;
    static constexpr int Columns = static_cast<int>(CellCount) / CellsPerColumn;
    static constexpr int Left = 20; // first pixel column; the last is Left + 749 = 769
    static constexpr int StripTop = 40;
    static constexpr int StripHeight = 100;
    static constexpr int NakBase = 220;
    static constexpr int InBase = 300;
    static constexpr int OutBase = 380;
    static constexpr int MaxBarHeight = 45; // above the base line: min(v, 225) / 5
    using Cells = std::span<const std::uint8_t, CellCount>;

    // Draws every cell i as a one-pixel column at x = 20 + i / 10: a strip rectangle
    // (x, 40, 1, 100) in red 255 - in, green 255 - out, blue 255 - nak, and one bar per array
    // of height min(v, 225) / 5 + 1 ending at y = 220 (NAK, yellow), 300 (IN, cyan) and
    // 380 (OUT, magenta). Cells sharing a column are drawn in index order, so a strip column
    // shows its last cell and a bar column its highest bar; the painter writes each column's
    // pixels once, straight into the off-screen image, with exactly that result.
    static void Paint(CMemDC& dc, const QFont& captionFont, Cells in, Cells out, Cells nak);

    // The four captions alone, with the painter's current pen (the view draws them once into
    // the image it keeps).
    static void PaintCaptions(QPainter& painter, const QFont& captionFont);

    // The view rectangle of the strip and the charts: x 20..769, y 40..380.
    static QRect CellsRect();

    // The strip and chart bands, where a point belongs to the picture of a column.
    static bool InStripOrChart(QPoint viewPoint);

    // The height of a column's bar above its base line: min(highest of its cells, 225) / 5.
    static int BarHeight(Cells cells, int column);
};
