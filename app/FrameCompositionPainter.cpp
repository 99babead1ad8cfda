/*
 * Draws a whole picture in one pass and holds the geometry that the incremental drawing and the
 * readout share. Paint draws the captions through QPainter, then goes over the columns and writes
 * strip and bars straight into the image's memory. It writes no background, so the image must be
 * cleared beforehand. ColumnBar reduces ten cells to a height for both Paint and the public
 * BarHeight, which keeps the two ways of drawing alike.
 */
#include "app/FrameCompositionPainter.h"

#include "app/CMemDC.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QString>

#include <algorithm>

namespace {

using Painter = FrameCompositionPainter;
constexpr int StripTop = Painter::StripTop;
constexpr int StripHeight = Painter::StripHeight;
constexpr int NakBase = Painter::NakBase;
constexpr int InBase = Painter::InBase;
constexpr int OutBase = Painter::OutBase;
constexpr int MaxBarValue = 225;
constexpr int BarScale = 5;

constexpr QRgb Yellow = 0xFFFFFF00;
constexpr QRgb Cyan = 0xFF00FFFF;
constexpr QRgb Magenta = 0xFFFF00FF;

struct Caption {
    int x;
    int y;
    const char* text;
};

constexpr Caption captions[] = {
    {20, 20, "Frame composition"},
    {20, 155, "NAKed transactions within a frame"},
    {20, 235, "IN transactions within a frame"},
    {20, 315, "OUT transactions within a frame"},
};

int BarHeight(std::uint8_t value) {
    // The cap comes before the integer division: 4 gives 0, 12 gives 2, and 225 to 255 all give
    // 45.
    return std::min<int>(value, MaxBarValue) / BarScale;
}

// The highest bar among one column's cells.
int ColumnBar(FrameCompositionPainter::Cells cells, std::size_t first) {
    std::uint8_t highest = 0;
    for (std::size_t i = first; i < first + FrameCompositionPainter::CellsPerColumn; ++i) {
        highest = std::max(highest, cells[i]);
    }
    // Scaling the highest cell alone is enough, as a larger value never gives a lower bar.
    return BarHeight(highest);
}

// Writes one-pixel-wide columns into a 32-bit image, clipped to the image.
class ColumnWriter {
public:
    // Keeps the raw pixel pointer, so the image must outlive the writer and keep its buffer
    // meanwhile.
    ColumnWriter(QImage& image, QPoint origin)
        : bits(image.bits()), stride(image.bytesPerLine()), width(image.width()),
          height(image.height()), origin(origin) {}

    // Pixels (x, top) to (x, top + count - 1) in view coordinates.
    void Fill(int x, int top, int count, QRgb colour) const {
        // Adding origin turns view coordinates into image ones. A column outside the image is
        // dropped, since writing it would land in another row or outside the buffer.
        const int column = x + origin.x();
        if (column < 0 || column >= width) {
            return;
        }
        // The rows are cut to the image; when none are left, last is not above first and the loop
        // does not run.
        const int first = std::max(top + origin.y(), 0);
        const int last = std::min(top + origin.y() + count, height);
        for (int row = first; row < last; ++row) {
            reinterpret_cast<QRgb*>(bits + static_cast<qsizetype>(row) * stride)[column] = colour;
        }
    }
    void Bar(int x, int base, int barHeight, QRgb colour) const {
        // Base 220 and height 45 fill y 175 to 220, and height 0 still leaves the one pixel on the
        // base line.
        Fill(x, base - barHeight, barHeight + 1, colour);
    }

private:
    uchar* bits;
    qsizetype stride;
    int width;
    int height;
    QPoint origin;
};

} // namespace

void FrameCompositionPainter::PaintCaptions(QPainter& painter, const QFont& captionFont) {
    // The font is the only painter state changed here, so it is all that has to be put back.
    const QFont previousFont = painter.font();
    painter.setFont(captionFont);
    const int ascent = QFontMetrics(captionFont).ascent();
    for (const Caption& caption : captions) {
        // Text positions name the top-left corner of the text, not its base line.
        painter.drawText(caption.x, caption.y + ascent, QString::fromLatin1(caption.text));
    }
    painter.setFont(previousFont);
}

void FrameCompositionPainter::Paint(CMemDC& dc, const QFont& captionFont, Cells in, Cells out,
                                    Cells nak) {
    QPainter& painter = dc.Painter();
    painter.setPen(Qt::black);
    PaintCaptions(painter, captionFont);

    const ColumnWriter writer(dc.Image(), dc.Origin());
    constexpr std::size_t columns = CellCount / CellsPerColumn;
    for (std::size_t column = 0; column < columns; ++column) {
        const int x = Left + static_cast<int>(column);
        const std::size_t first = column * CellsPerColumn;
        const std::size_t last = first + CellsPerColumn - 1;
        writer.Fill(x, StripTop, StripHeight,
                    qRgb(255 - in[last], 255 - out[last], 255 - nak[last]));
        writer.Bar(x, NakBase, ColumnBar(nak, first), Yellow);
        writer.Bar(x, InBase, ColumnBar(in, first), Cyan);
        writer.Bar(x, OutBase, ColumnBar(out, first), Magenta);
    }
}

QRect FrameCompositionPainter::CellsRect() {
    // The two-point QRect includes its second corner, hence the - 1: 20 + 750 - 1 = 769.
    return QRect(QPoint(Left, StripTop), QPoint(Left + Columns - 1, OutBase));
}

bool FrameCompositionPainter::InStripOrChart(QPoint p) {
    if (p.x() < Left || p.x() >= Left + Columns) {
        return false;
    }
    const int y = p.y();
    if (y >= StripTop && y < StripTop + StripHeight) {
        return true;
    }
    for (const int base : {NakBase, InBase, OutBase}) {
        // Both ends count, as a full bar covers 46 rows. A point in a gap between the bands, such
        // as y = 150, belongs to no column.
        if (y >= base - MaxBarHeight && y <= base) {
            return true;
        }
    }
    return false;
}

int FrameCompositionPainter::BarHeight(Cells cells, int column) {
    // The column is not checked: it must be 0 to 749, or the cells read lie outside the array.
    return ColumnBar(cells, static_cast<std::size_t>(column) * CellsPerColumn);
}
