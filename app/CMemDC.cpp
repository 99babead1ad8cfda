#include "app/CMemDC.h"

CMemDC::CMemDC(QPainter& target, const QRect& clipBox, const QColor& background)
    : target(target), rectangle(clipBox),
      bitmap(clipBox.size().expandedTo(QSize(1, 1)), QImage::Format_RGB32) {
    bitmap.fill(background);
    memory.begin(&bitmap);
    // Logical coordinates stay those of the target: the image's top-left is the clip box's.
    memory.translate(-rectangle.topLeft());
    memory.setFont(target.font());
}

CMemDC::~CMemDC() {
    memory.end();
    if (!rectangle.isEmpty()) {
        target.drawImage(rectangle.topLeft(), bitmap);
    }
}
