#pragma once

#include "app/FrameCompositionPainter.h"

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRegion>
#include <QRgb>
#include <QSize>

#include <algorithm>
#include <array>

// The off-screen image that the view keeps between paints. The background, the captions and
// the legend are drawn once, when the image is made; each update compares every pixel
// column's strip colour and bar heights with what is shown already and rewrites only what
// changed. The pixels equal those of FrameCompositionPainter::Paint on a background of the
// same colour.
//
// An update is two steps: Compare finds what changed, Write writes it, into the kept image or
// into another surface that shows the same picture (the window's own, see CChildView).
class FrameCompositionImage {
public:
    static constexpr QRgb Background = 0xFFFFFFFF;

    // 32-bit pixels (RGB32, or ARGB32 premultiplied: every pixel written is opaque) where the
    // picture's point (0, 0) lies at `origin`; writes are clipped to the width and height.
    struct Surface {
        uchar* bits;
        qsizetype stride;
        int width;
        int height;
        QPoint origin;
    };

    // Makes a new image of the size (at least 1 x 1) with the background, the captions and,
    // when asked, the legend; the cells are drawn by the next Update.
    void Prepare(QSize size, const QFont& captionFont, bool withLegend);
    bool IsPrepared(QSize size) const { return prepared && image.size() == size; }

    // Compare, then Write into the kept image; returns the rectangles whose pixels changed.
    QRegion Update(FrameCompositionPainter::Cells in, FrameCompositionPainter::Cells out,
                   FrameCompositionPainter::Cells nak);

    // Takes the cells as the ones shown and returns the picture's rectangles whose pixels
    // change; they are written by the next Write (changes of several Compares add up).
    QRegion Compare(FrameCompositionPainter::Cells in, FrameCompositionPainter::Cells out,
                    FrameCompositionPainter::Cells nak);
    bool HasChanges() const {
        return stripChange.Any() || bandChanges[0].Any() || bandChanges[1].Any() ||
               bandChanges[2].Any();
    }
    // Writes the pixels of the changes not written yet, then forgets them. The rectangles a
    // Compare returned are written whole, within the image's size.
    void Write(const Surface& surface);
    void Write();

    QImage& Image() { return image; }

private:
    static constexpr int Columns = FrameCompositionPainter::Columns;
    struct Band {
        int base;
        QRgb colour;
        std::array<int, Columns> heights; // what is shown
    };
    // Columns first..last changed; rows up to `top` above a band's base line.
    struct Change {
        int first = Columns;
        int last = -1;
        int top = 0;
        bool Any() const { return last >= first; }
        void Add(int from, int to, int rows) {
            first = std::min(first, from);
            last = std::max(last, to);
            top = std::max(top, rows);
        }
    };

    void WriteStrip(const Surface& surface, int first, int last);
    void WriteBand(const Surface& surface, const Band& band, int first, int last, int top);

    QImage image;
    bool prepared = false;
    bool drawn = false; // the kept columns below are what is shown
    std::array<QRgb, Columns> strip{};
    std::array<Band, 3> bands{};
    Change stripChange;
    std::array<Change, 3> bandChanges{};
};
