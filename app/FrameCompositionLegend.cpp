/*
 * Draws lines of text and swatches downwards from one corner, carrying y from line to line. The
 * positions and swatch colours are constants of its own, not derived from FrameCompositionPainter.
 * A change to the chart layout or to the strip formula therefore has to be repeated here.
 */
#include "app/FrameCompositionLegend.h"

#include <QColor>
#include <QFontMetrics>
#include <QString>

namespace {

constexpr int Left = 790;
constexpr int Top = 40;
constexpr int Width = 180;
constexpr int Height = 341; // down to the OUT chart's base line
constexpr int Swatch = 12;
constexpr int LineHeight = 18;

struct Entry {
    QColor colour;
    const char* text;
};

// The strip colour of a saturated cell of each kind: 255 minus the cell per colour channel.
const Entry stripEntries[] = {
    {QColor(255, 255, 255), "idle"}, {QColor(0, 255, 255), "IN"},     {QColor(255, 0, 255), "OUT"},
    {QColor(255, 255, 0), "NAK"},    {QColor(0, 0, 255), "IN + OUT"},
};

const char* const barLines[] = {
    "Bar height: the highest", "of a column's 10 cells,", "1 pixel per 5, at most 45",
    "above the base line.",    "A cell rises by 10 per",  "packet and fades in 0.8 s.",
};

} // namespace

QRect FrameCompositionLegend::Area() {
    return QRect(Left, Top, Width, Height);
}

void FrameCompositionLegend::Paint(QPainter& painter, const QFont& font) {
    painter.save();
    painter.setFont(font);
    painter.setPen(Qt::black);
    const int ascent = QFontMetrics(font).ascent();
    int y = Top;
    painter.drawText(Left, y + ascent, QStringLiteral("Strip colour (paler: less)"));
    y += LineHeight;
    for (const Entry& entry : stripEntries) {
        painter.fillRect(Left, y, Swatch, Swatch, entry.colour);
        // An outline drawn with a one-pixel pen covers one pixel more than the size given, so 11
        // frames the 12 x 12 swatch exactly.
        painter.drawRect(Left, y, Swatch - 1, Swatch - 1);
        painter.drawText(Left + Swatch + 6, y + ascent - 1, QString::fromLatin1(entry.text));
        y += LineHeight;
    }
    // Leaves half a line of space: the five entries end at y = 148, so the bar lines begin at 157.
    y += LineHeight / 2;
    for (const char* line : barLines) {
        painter.drawText(Left, y + ascent, QString::fromLatin1(line));
        y += LineHeight - 2;
    }
    painter.restore();
}
