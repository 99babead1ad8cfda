#pragma once

#include <QFont>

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
    static constexpr int Left = 20; // first pixel column; the last is Left + 749 = 769
    using Cells = std::span<const std::uint8_t, CellCount>;

    // Draws every cell i as a one-pixel column at x = 20 + i / 10: a strip rectangle
    // (x, 40, 1, 100) in red 255 - in, green 255 - out, blue 255 - nak, and one bar per array
    // of height min(v, 225) / 5 + 1 ending at y = 220 (NAK, yellow), 300 (IN, cyan) and
    // 380 (OUT, magenta). Cells sharing a column are drawn in index order, so a strip column
    // shows its last cell and a bar column its highest bar; the painter writes each column's
    // pixels once, straight into the off-screen image, with exactly that result.
    static void Paint(CMemDC& dc, const QFont& captionFont, Cells in, Cells out, Cells nak);
};
