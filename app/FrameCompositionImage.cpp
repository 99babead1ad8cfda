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
    bands = {Band{Painter::NakBase, Yellow, {}}, Band{Painter::InBase, Cyan, {}},
             Band{Painter::OutBase, Magenta, {}}};
    prepared = true;
    drawn = false;
}

QRegion FrameCompositionImage::Update(Painter::Cells in, Painter::Cells out, Painter::Cells nak) {
    QRegion changed;
    if (!prepared) {
        return changed;
    }
    const Painter::Cells* sources[] = {&nak, &in, &out}; // the order of bands

    // The strip: the colour of each column's last cell.
    int first = Columns;
    int last = -1;
    for (int column = 0; column < Columns; ++column) {
        const std::size_t cell = static_cast<std::size_t>(column) * Painter::CellsPerColumn +
                                 Painter::CellsPerColumn - 1;
        const QRgb colour = qRgb(255 - in[cell], 255 - out[cell], 255 - nak[cell]);
        if (!drawn || colour != strip[column]) {
            strip[column] = colour;
            first = std::min(first, column);
            last = column;
        }
    }
    if (last >= first) {
        WriteStrip(first, last);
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
                top = std::max({top, height, drawn ? band.heights[column] : Painter::MaxBarHeight});
                band.heights[column] = height;
                first = std::min(first, column);
                last = column;
            }
        }
        if (last >= first) {
            WriteBand(band, first, last, top);
            changed += QRect(Painter::Left + first, band.base - top, last - first + 1, top + 1);
        }
    }
    drawn = true;
    return changed;
}

void FrameCompositionImage::WriteStrip(int first, int last) {
    const int x = Painter::Left + first;
    const int count = std::min(Painter::Left + last + 1, image.width()) - x;
    const int rows = std::min(Painter::StripTop + Painter::StripHeight, image.height());
    if (count <= 0 || rows <= Painter::StripTop) {
        return;
    }
    uchar* const bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    const std::size_t bytes = static_cast<std::size_t>(count) * sizeof(QRgb);
    // Every row of the strip is the same: the first is written, the others copy it.
    uchar* const firstRow = bits + Painter::StripTop * stride + x * qsizetype(sizeof(QRgb));
    std::memcpy(firstRow, strip.data() + first, bytes);
    for (int y = Painter::StripTop + 1; y < rows; ++y) {
        std::memcpy(firstRow + (y - Painter::StripTop) * stride, firstRow, bytes);
    }
}

void FrameCompositionImage::WriteBand(const Band& band, int first, int last, int top) {
    const int x = Painter::Left + first;
    const int count = std::min(Painter::Left + last + 1, image.width()) - x;
    if (count <= 0) {
        return;
    }
    uchar* const bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    const int* __restrict heights = band.heights.data() + first;
    const QRgb colour = band.colour;
    for (int above = top; above >= 0; --above) {
        const int y = band.base - above;
        if (y >= image.height()) {
            continue;
        }
        auto* __restrict pixels = reinterpret_cast<QRgb*>(bits + y * stride) + x;
        for (int i = 0; i < count; ++i) {
            pixels[i] = heights[i] >= above ? colour : Background;
        }
    }
}
