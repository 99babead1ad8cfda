/*
 * Paints the icon from rectangles on a 16 x 16 grid scaled to the size asked for. Later rectangles
 * cover earlier ones, so the order of the fills matters. Create paints each size anew instead of
 * stretching one picture.
 */
#include "app/ProgramIcon.h"

#include <QColor>
#include <QPainter>
#include <QPixmap>
#include <QRectF>

QPixmap ProgramIcon::Paint(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // At size 24 a unit is 1.5 pixels, so the white field starts at 1.5 and is 21 wide.
    const double unit = size / 16.0;
    auto box = [unit](double x, double y, double w, double h) {
        return QRectF(x * unit, y * unit, w * unit, h * unit);
    };

    painter.fillRect(box(0, 0, 16, 16), QColor(40, 44, 52));
    painter.fillRect(box(1, 1, 14, 14), Qt::white);
    // Colour strip: idle white, then IN (cyan), OUT (magenta) and NAKed (yellow) traffic.
    painter.fillRect(box(2, 2, 3, 3), QColor(0, 255, 255));
    painter.fillRect(box(7, 2, 2, 3), QColor(255, 0, 255));
    painter.fillRect(box(10, 2, 3, 3), QColor(255, 255, 0));
    // Bars on their base lines.
    struct Bar {
        double x, width, height;
        QColor colour;
    };
    const Bar bars[] = {
        {2, 3, 6, QColor(0, 190, 210)},
        {7, 2, 4, QColor(220, 0, 220)},
        {10, 3, 8, QColor(230, 200, 0)},
    };
    for (const Bar& bar : bars) {
        // Grid y grows downwards, so a bar starts at 14 minus its height and ends on the base
        // line: height 6 spans 8 to 14.
        painter.fillRect(box(bar.x, 14 - bar.height, bar.width, bar.height), bar.colour);
    }
    painter.fillRect(box(2, 14, 12, 0.75), QColor(40, 44, 52));
    return pixmap;
}

QIcon ProgramIcon::Create() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128}) {
        icon.addPixmap(Paint(size));
    }
    return icon;
}
