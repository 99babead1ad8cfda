#include "app/CMemDC.h"

#include <algorithm>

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
    // In slices of at most 64 rows: Qt's raster engine hands a copy of 96 rows or more to its
    // thread pool, and waking those threads every tick costs more than the copy itself.
    constexpr int SliceRows = 64;
    for (int top = rectangle.top(); top <= rectangle.bottom(); top += SliceRows) {
        const QRect slice(rectangle.left(), top, rectangle.width(),
                          std::min(SliceRows, rectangle.bottom() + 1 - top));
        target.drawImage(slice.topLeft(), *image, slice.translated(origin));
    }
}
