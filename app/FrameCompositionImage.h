#pragma once

#include "app/FrameCompositionPainter.h"

#include <QFont>
#include <QImage>
#include <QRegion>
#include <QRgb>
#include <QSize>

#include <array>

// The off-screen image that the view keeps between paints. The background, the captions and
// the legend are drawn once, when the image is made; each update compares every pixel
// column's strip colour and bar heights with what the image already shows and rewrites only
// what changed. The pixels equal those of FrameCompositionPainter::Paint on a background of
// the same colour.
class FrameCompositionImage {
public:
    static constexpr QRgb Background = 0xFFFFFFFF;

    // Makes a new image of the size (at least 1 x 1) with the background, the captions and,
    // when asked, the legend; the cells are drawn by the next Update.
    void Prepare(QSize size, const QFont& captionFont, bool withLegend);
    bool IsPrepared(QSize size) const { return prepared && image.size() == size; }

    // Writes the cells' pixels and returns the view rectangles whose pixels changed.
    QRegion Update(FrameCompositionPainter::Cells in, FrameCompositionPainter::Cells out,
                   FrameCompositionPainter::Cells nak);

    QImage& Image() { return image; }

private:
    static constexpr int Columns = FrameCompositionPainter::Columns;
    struct Band {
        int base;
        QRgb colour;
        std::array<int, Columns> heights; // what the image shows
    };

    void WriteStrip(int first, int last);
    void WriteBand(const Band& band, int first, int last, int top);

    QImage image;
    bool prepared = false;
    bool drawn = false; // the kept columns below are what the image shows
    std::array<QRgb, Columns> strip{};
    std::array<Band, 3> bands{};
};
