#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRect>

// Double buffering for a paint handler: drawing goes into an off-screen image that covers the
// target's clip box (in the target's coordinates) and is copied onto the target, at the same
// place, when the CMemDC is destroyed. The image starts filled with the background colour.
class CMemDC {
public:
    CMemDC(QPainter& target, const QRect& clipBox, const QColor& background = Qt::white);
    ~CMemDC();

    CMemDC(const CMemDC&) = delete;
    CMemDC& operator=(const CMemDC&) = delete;

    QPainter& Painter() { return memory; }
    QPainter* operator->() { return &memory; }

    // The off-screen image (32-bit RGB) for code that writes pixels itself, and where the
    // target's point (0, 0) lies in it. Pixels outside the image are not part of the clip box.
    QImage& Image() { return bitmap; }
    QPoint Origin() const { return -rectangle.topLeft(); }

private:
    QPainter& target;
    QRect rectangle;
    QImage bitmap;
    QPainter memory;
};
