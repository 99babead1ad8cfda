#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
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

private:
    QPainter& target;
    QRect rectangle;
    QImage bitmap;
    QPainter memory;
};
