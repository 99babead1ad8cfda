/*
 * Keeps a picture in step with three cell arrays by remembering what each of the 750 columns shows
 * and rewriting only the range that differs. Prepare draws the parts that stay and marks the
 * columns as not drawn. Compare replaces the remembered columns with the new ones, returns the
 * changed rectangles and widens the pending changes, which Write turns into pixels and clears.
 * Because the memory is updated before anything is written, a later Compare does not find the same
 * change again; it stays pending until a Write.
 */
#include "app/FrameCompositionImage.h"

#include "app/FrameCompositionLegend.h"

#include <QPainter>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

using Painter = FrameCompositionPainter;

constexpr QRgb Yellow = 0xFFFFFF00;
constexpr QRgb Cyan = 0xFF00FFFF;
constexpr QRgb Magenta = 0xFFFF00FF;

} // namespace

void FrameCompositionImage::Prepare(QSize size, const QFont& captionFont, bool withLegend) {
    // A null image cannot be painted on, so an empty size becomes 1 x 1.
    size = size.expandedTo(QSize(1, 1));
    if (image.size() != size) {
        image = QImage(size, QImage::Format_RGB32);
    }
    image.fill(Background);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    Painter::PaintCaptions(painter, captionFont);
    if (withLegend) {
        FrameCompositionLegend::Paint(painter, captionFont);
    }
    // Compare matches its sources to these bands by index, so both must keep the order NAK, IN,
    // OUT.
    bands = {Band{Painter::NakBase, Yellow, {}}, Band{Painter::InBase, Cyan, {}},
             Band{Painter::OutBase, Magenta, {}}};
    prepared = true;
    // The fill has wiped the strip and the bars, so the next Compare must take every column as
    // changed; changes still pending for the old pixels are dropped.
    drawn = false;
    stripChange = {};
    bandChanges = {};
}

QRegion FrameCompositionImage::Update(Painter::Cells in, Painter::Cells out, Painter::Cells nak) {
    QRegion changed = Compare(in, out, nak);
    Write();
    return changed;
}

QRegion FrameCompositionImage::Compare(Painter::Cells in, Painter::Cells out, Painter::Cells nak) {
    QRegion changed;
    if (!prepared) {
        return changed;
    }
    const Painter::Cells* sources[] = {&nak, &in, &out}; // the order of bands

    // The strip: the colour of each column's last cell.
    int first = Columns;
    int last = -1;
    for (int column = 0; column < Columns; ++column) {
        // Column 0 reads cell 9, column 1 reads cell 19.
        const std::size_t cell = static_cast<std::size_t>(column) * Painter::CellsPerColumn +
                                 Painter::CellsPerColumn - 1;
        const QRgb colour = qRgb(255 - in[cell], 255 - out[cell], 255 - nak[cell]);
        if (!drawn || colour != strip[column]) {
            strip[column] = colour;
            first = std::min(first, column);
            last = column;
        }
    }
    // One rectangle spans the first to the last changed column; unchanged columns between them are
    // written again with the same colour.
    if (last >= first) {
        stripChange.Add(first, last, 0);
        changed +=
            QRect(Painter::Left + first, Painter::StripTop, last - first + 1, Painter::StripHeight);
    }

    // Each chart: the rows up to the higher of the old and the new bar of a changed column.
    for (std::size_t b = 0; b < bands.size(); ++b) {
        Band& band = bands[b];
        first = Columns;
        last = -1;
        int top = 0;
        for (int column = 0; column < Columns; ++column) {
            const int height = Painter::BarHeight(*sources[b], column);
            if (!drawn || height != band.heights[column]) {
                // A shrinking bar needs its old rows cleared: from 30 to 10 the top is 30, so rows
                // 11 to 30 become background. On the first drawing no old height is known, and the
                // full 45 is taken.
                top = std::max({top, height, drawn ? band.heights[column] : Painter::MaxBarHeight});
                band.heights[column] = height;
                first = std::min(first, column);
                last = column;
            }
        }
        if (last >= first) {
            bandChanges[b].Add(first, last, top);
            // The extra row is the base line, which belongs to the bar: NAK with a top of 45
            // covers y 175 to 220.
            changed += QRect(Painter::Left + first, band.base - top, last - first + 1, top + 1);
        }
    }
    drawn = true;
    return changed;
}

void FrameCompositionImage::Write() {
    Write(Surface{image.bits(), image.bytesPerLine(), image.width(), image.height(), QPoint()});
}

void FrameCompositionImage::Write(const Surface& surface) {
    // Within the picture's own size, and within the surface.
    Surface clipped = surface;
    // The picture starts at origin, so its right edge on the surface is origin.x plus the image's
    // width.
    clipped.width = std::min(surface.width, surface.origin.x() + image.width());
    clipped.height = std::min(surface.height, surface.origin.y() + image.height());
    if (stripChange.Any()) {
        WriteStrip(clipped, stripChange.first, stripChange.last);
    }
    for (std::size_t b = 0; b < bands.size(); ++b) {
        const Change& change = bandChanges[b];
        if (change.Any()) {
            WriteBand(clipped, bands[b], change.first, change.last, change.top);
        }
    }
    stripChange = {};
    bandChanges = {};
}

void FrameCompositionImage::WriteStrip(const Surface& surface, int first, int last) {
    const int x = surface.origin.x() + Painter::Left + first;
    // The last column is included, hence the + 1. The count turns zero or negative when the range
    // lies wholly beyond the right edge.
    const int count = std::min(surface.origin.x() + Painter::Left + last + 1, surface.width) - x;
    const int top = surface.origin.y() + Painter::StripTop;
    const int rows = std::min(top + Painter::StripHeight, surface.height);
    if (count <= 0 || rows <= top || x < 0 || top < 0) {
        return;
    }
    const std::size_t bytes = static_cast<std::size_t>(count) * sizeof(QRgb);
    // Every row of the strip is the same: the first is written, the others copy it.
    uchar* const firstRow = surface.bits + top * surface.stride + x * qsizetype(sizeof(QRgb));
    std::memcpy(firstRow, strip.data() + first, bytes);
    for (int y = top + 1; y < rows; ++y) {
        std::memcpy(firstRow + (y - top) * surface.stride, firstRow, bytes);
    }
}

void FrameCompositionImage::WriteBand(const Surface& surface, const Band& band, int first, int last,
                                      int top) {
    const int x = surface.origin.x() + Painter::Left + first;
    const int count = std::min(surface.origin.x() + Painter::Left + last + 1, surface.width) - x;
    if (count <= 0 || x < 0) {
        return;
    }
    // The heights and the pixels do not overlap; saying so with __restrict lets the compiler
    // handle several columns at once.
    const int* __restrict heights = band.heights.data() + first;
    const QRgb colour = band.colour;
    // Runs down to 0, the base line, which is coloured even for a bar of height 0. Each pixel gets
    // either the colour or the background, so the same pass draws new bars and erases old ones.
    for (int above = top; above >= 0; --above) {
        const int y = surface.origin.y() + band.base - above;
        if (y < 0 || y >= surface.height) {
            continue;
        }
        auto* __restrict pixels = reinterpret_cast<QRgb*>(surface.bits + y * surface.stride) + x;
        for (int i = 0; i < count; ++i) {
            pixels[i] = heights[i] >= above ? colour : Background;
        }
    }
}
