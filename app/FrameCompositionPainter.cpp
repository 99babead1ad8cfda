#include "app/FrameCompositionPainter.h"

#include <QColor>
#include <QFontMetrics>
#include <QRect>
#include <QString>

#include <algorithm>

namespace {

constexpr int StripTop = 40;
constexpr int StripHeight = 100;
constexpr int NakBase = 220;
constexpr int InBase = 300;
constexpr int OutBase = 380;
constexpr int MaxBarValue = 225;
constexpr int BarScale = 5;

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
    return std::min<int>(value, MaxBarValue) / BarScale;
}

// The highest bar among one column's cells.
int ColumnBar(FrameCompositionPainter::Cells cells, std::size_t first) {
    std::uint8_t highest = 0;
    for (std::size_t i = first; i < first + FrameCompositionPainter::CellsPerColumn; ++i) {
        highest = std::max(highest, cells[i]);
    }
    return BarHeight(highest);
}

void FillBar(QPainter& painter, int x, int base, int height, const QColor& colour) {
    painter.fillRect(QRect(x, base - height, 1, height + 1), colour);
}

} // namespace

void FrameCompositionPainter::Paint(QPainter& painter, const QFont& captionFont, Cells in,
                                    Cells out, Cells nak) {
    const QFont previousFont = painter.font();
    painter.setFont(captionFont);
    painter.setPen(Qt::black);
    const int ascent = QFontMetrics(captionFont).ascent();
    for (const Caption& caption : captions) {
        // Text positions name the top-left corner of the text, not its base line.
        painter.drawText(caption.x, caption.y + ascent, QString::fromLatin1(caption.text));
    }

    const QColor yellow(255, 255, 0);
    const QColor cyan(0, 255, 255);
    const QColor magenta(255, 0, 255);
    constexpr std::size_t columns = CellCount / CellsPerColumn;
    for (std::size_t column = 0; column < columns; ++column) {
        const int x = Left + static_cast<int>(column);
        const std::size_t first = column * CellsPerColumn;
        const std::size_t last = first + CellsPerColumn - 1;
        painter.fillRect(QRect(x, StripTop, 1, StripHeight),
                         QColor(255 - in[last], 255 - out[last], 255 - nak[last]));
        FillBar(painter, x, NakBase, ColumnBar(nak, first), yellow);
        FillBar(painter, x, InBase, ColumnBar(in, first), cyan);
        FillBar(painter, x, OutBase, ColumnBar(out, first), magenta);
    }
    painter.setFont(previousFont);
}
