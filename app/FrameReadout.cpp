/*
 * Turns a view point into text by reading the same ten cells that the picture draws at that pixel
 * column. At first rejects points outside the strip and the charts, and that test also keeps the
 * column within 0 to 749 for ValueOf, which does not check it. TimeSpan depends on the column and
 * the period alone.
 */
#include "app/FrameReadout.h"

#include "app/FrameCompositionPainter.h"

#include <algorithm>
#include <cstddef>

namespace {

constexpr double MicrosecondsPerSecond = 1e6;

struct ColumnValue {
    std::uint8_t highest;
    std::uint8_t last;
};

ColumnValue ValueOf(FrameReadout::Cells cells, int column) {
    const auto first = static_cast<std::size_t>(column) * FrameCompositionPainter::CellsPerColumn;
    const auto begin = cells.begin() + static_cast<std::ptrdiff_t>(first);
    const auto end = begin + FrameCompositionPainter::CellsPerColumn;
    // The end lies one past the column's cells, so end - 1 is the tenth: cell 9 for column 0.
    return {*std::max_element(begin, end), *(end - 1)};
}

QString Describe(const char* name, ColumnValue value) {
    return QStringLiteral("%1 %2 (last %3)")
        .arg(QLatin1String(name))
        .arg(value.highest)
        .arg(value.last);
}

} // namespace

QString FrameReadout::TimeSpan(int column, double framePeriod) {
    const double periodUs = framePeriod * MicrosecondsPerSecond;
    // A 1 ms frame gives 1000 / 750 = 1.333 µs per column, so column 279 runs from 372 to 373.33
    // and reads 372–373.
    const double columnUs = periodUs / FrameCompositionPainter::Columns;
    // A micro-frame's columns are a sixth of a microsecond wide: one decimal tells them apart.
    const int decimals = periodUs < 1000.0 ? 1 : 0;
    return QStringLiteral("%1\u2013%2 \u00B5s of %3 \u00B5s")
        .arg(column * columnUs, 0, 'f', decimals)
        .arg((column + 1) * columnUs, 0, 'f', decimals)
        .arg(periodUs, 0, 'f', 0);
}

QString FrameReadout::At(QPoint viewPoint, double framePeriod, Cells in, Cells out, Cells nak) {
    if (!FrameCompositionPainter::InStripOrChart(viewPoint)) {
        return {};
    }
    const int column = viewPoint.x() - FrameCompositionPainter::Left;
    return TimeSpan(column, framePeriod) + QStringLiteral(": ") +
           Describe("IN", ValueOf(in, column)) + QStringLiteral(", ") +
           Describe("OUT", ValueOf(out, column)) + QStringLiteral(", ") +
           Describe("NAK", ValueOf(nak, column));
}
