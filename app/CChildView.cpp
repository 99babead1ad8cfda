#include "app/CChildView.h"

#include "app/CMemDC.h"
#include "app/FrameCompositionPainter.h"
#include "decomposer/UsbFrameDecomposer.h"

#include <QPaintEvent>
#include <QPainter>
#include <QTimerEvent>

#include <array>
#include <cstdint>

CChildView::CChildView(UsbFrameDecomposer& decomposer, QWidget* parent)
    : QFrame(parent), decomposer(decomposer) {
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken); // the client edge
    setAttribute(Qt::WA_OpaquePaintEvent);               // no background erase
    setFocusPolicy(Qt::StrongFocus);

    captionFont = QFont(QStringLiteral("Arial"));
    captionFont.setPixelSize(12);
    captionFont.setWeight(QFont::Normal);
    captionFont.setItalic(false);
    captionFont.setUnderline(false);
    captionFont.setStrikeOut(false);
    // Arial is a sans face: where it is missing, a sans face (Liberation Sans, its metric twin,
    // or another) stands in, never a serif one.
    captionFont.setStyleHint(QFont::SansSerif, QFont::PreferQuality);

    timer.start(TimerPeriodMs, this);
}

QSize CChildView::sizeHint() const {
    const int edge = 2 * frameWidth();
    return QSize(790 + edge, 400 + edge);
}

void CChildView::paintEvent(QPaintEvent* event) {
    QPainter paint(this);
    const QRect contents = contentsRect();
    const QRect clip = (event->rect() & contents).translated(-contents.topLeft());
    if (!clip.isEmpty()) {
        paint.save();
        paint.translate(contents.topLeft());
        {
            CMemDC dc(paint, clip);
            std::array<std::uint8_t, FrameCompositionPainter::CellCount> in;
            std::array<std::uint8_t, FrameCompositionPainter::CellCount> out;
            std::array<std::uint8_t, FrameCompositionPainter::CellCount> nak;
            // The decomposer's lock is held only while the cells are copied, not while painting.
            decomposer.CopyCells(in.data(), out.data(), nak.data());
            FrameCompositionPainter::Paint(dc, captionFont, in, out, nak);
        }
        paint.restore();
    }
    if (frameWidth() > 0 && !event->region().subtracted(contents).isEmpty()) {
        drawFrame(&paint);
    }
}

void CChildView::timerEvent(QTimerEvent* event) {
    // Only the frame timer runs on this view.
    decomposer.Decay();
    repaint();
    QFrame::timerEvent(event);
}
