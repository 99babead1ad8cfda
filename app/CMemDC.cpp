#include "app/CMemDC.h"

CMemDC::CMemDC(QPainter& target, const QRect& clipBox, const QColor& background)
    : target(target), rectangle(clipBox),
      ownImage(clipBox.size().expandedTo(QSize(1, 1)), QImage::Format_RGB32), image(&ownImage),
      origin(-clipBox.topLeft()) {
    ownImage.fill(background);
    Begin();
}

CMemDC::CMemDC(QPainter& target, const QRect& clipBox, QImage& keptImage)
    : target(target), rectangle(clipBox & keptImage.rect()), image(&keptImage), origin(0, 0) {}

void CMemDC::Begin() {
    memory.begin(image);
    // Logical coordinates stay those of the target.
    memory.translate(origin);
    memory.setFont(target.font());
}

QPainter& CMemDC::Painter() {
    if (!memory.isActive()) {
        Begin();
    }
    return memory;
}

CMemDC::~CMemDC() {
    if (memory.isActive()) {
        memory.end();
    }
    if (!rectangle.isEmpty()) {
        target.drawImage(rectangle.topLeft(), *image, rectangle.translated(origin));
    }
}
