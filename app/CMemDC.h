#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRect>

// Double buffering for a paint handler: drawing goes into an off-screen image and the part of
// it under the target's clip box is copied onto the target, at the same place, when the CMemDC
// is destroyed.
//
// Two kinds of image: a new one that covers the clip box and starts filled with the background
// colour, or one the caller keeps between paints (covering the whole target from its point
// (0, 0)), which keeps whatever it held, so unchanged parts need not be drawn again.
class CMemDC {
public:
    CMemDC(QPainter& target, const QRect& clipBox, const QColor& background = Qt::white);
    CMemDC(QPainter& target, const QRect& clipBox, QImage& keptImage);
    ~CMemDC();

    CMemDC(const CMemDC&) = delete;
    CMemDC& operator=(const CMemDC&) = delete;

    // A painter on the off-screen image in the target's coordinates; on a kept image it is
    // opened on first use.
    QPainter& Painter();
    QPainter* operator->() { return &Painter(); }

    // The off-screen image (32-bit RGB) for code that writes pixels itself, and where the
    // target's point (0, 0) lies in it. Pixels outside the image are not part of the clip box.
    QImage& Image() { return *image; }
    QPoint Origin() const { return origin; }

private:
    void Begin();

    QPainter& target;
    QRect rectangle;
    QImage ownImage;
    QImage* image;
    QPoint origin;
    QPainter memory;
};
