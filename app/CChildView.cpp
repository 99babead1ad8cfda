#include "app/CChildView.h"

#include <utility>

#include "app/CMemDC.h"
#include "app/FrameCompositionLegend.h"
#include "app/FrameReadout.h"
#include "decomposer/UsbFrameDecomposer.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimerEvent>
#include <QToolTip>

#include <algorithm>

CChildView::CChildView(UsbFrameDecomposer& decomposer, QWidget* parent)
    : QFrame(parent), decomposer(decomposer) {
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken); // the client edge
    setAttribute(Qt::WA_OpaquePaintEvent);               // no background erase
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);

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
    const int width = legendVisible ? FrameCompositionLegend::Area().right() + 21 : 790;
    return QSize(width + edge, 400 + edge);
}

void CChildView::SetFrozen(bool freeze) {
    if (frozen == freeze) {
        return;
    }
    frozen = freeze;
    if (!frozen) {
        RefreshFromDecomposer();
    }
}

void CChildView::SetLegendVisible(bool visible) {
    if (legendVisible == visible) {
        return;
    }
    legendVisible = visible;
    imageCurrent = false;
    updateGeometry();
    update();
}

void CChildView::resizeEvent(QResizeEvent* event) {
    imageCurrent = false;
    QFrame::resizeEvent(event);
}

void CChildView::PrepareImage() {
    const QSize size = contentsRect().size().expandedTo(QSize(1, 1));
    if (imageCurrent && image.IsPrepared(size)) {
        return;
    }
    image.Prepare(size, captionFont, legendVisible);
    image.Update(in, out, nak);
    imageCurrent = true;
}

QRegion CChildView::TakeCells() {
    PrepareImage();
    // The decomposer's lock is held only while the cells are copied, not while painting.
    decomposer.CopyCells(in.data(), out.data(), nak.data());
    framePeriod = decomposer.GetFramePeriod();
    return image.Update(in, out, nak).translated(contentsRect().topLeft());
}

void CChildView::paintEvent(QPaintEvent* event) {
    QPainter paint(this);
    const QRect contents = contentsRect();
    const QRegion region = event->region() & contents;
    if (!region.isEmpty()) {
        PrepareImage();
        const QRect cells = FrameCompositionPainter::CellsRect().translated(contents.topLeft());
        if (!frozen && !ticking && (QRegion(cells) - region).isEmpty()) {
            // A paint of the whole picture (shown the first time, or grabbed) shows the cells
            // of this moment. A grab paints somewhere else than the window: the pixels that
            // changed are painted on the window too. Smaller paints show the kept image as
            // the last tick left it, which the window shows everywhere else.
            const QRegion changed = TakeCells();
            UpdateReadout();
            if (!changed.isEmpty()) {
                update(changed);
            }
        }
        paint.save();
        paint.translate(contents.topLeft());
        for (const QRect& rect : region) {
            CMemDC dc(paint, rect.translated(-contents.topLeft()), image.Image());
        }
        paint.restore();
    }
    if (frameWidth() > 0 && !event->region().subtracted(contents).isEmpty()) {
        drawFrame(&paint);
    }
}

void CChildView::SetRecordingEnded(std::function<bool()> ended) {
    recordingEnded = std::move(ended);
}

void CChildView::Tick() {
    if (!frozen && recordingEnded && recordingEnded()) {
        recordingEnded = nullptr;
        RefreshFromDecomposer();
        emit RecordingEnded();
        return;
    }
    decomposer.Decay();
    if (frozen) {
        return;
    }
    RefreshFromDecomposer();
}

void CChildView::RefreshFromDecomposer() {
    // Only the cells change between ticks, and only the pixels of the columns whose colour or
    // bars changed are painted again.
    const QRegion changed = TakeCells();
    if (!changed.isEmpty()) {
        ticking = true;
        repaint(changed);
        ticking = false;
    }
    UpdateReadout(true);
}

void CChildView::timerEvent(QTimerEvent* event) {
    // Only the frame timer runs on this view.
    Tick();
    QFrame::timerEvent(event);
}

QString CChildView::ReadoutAt(QPoint viewPoint) const {
    return FrameReadout::At(viewPoint, framePeriod, in, out, nak);
}

void CChildView::PointAt(std::optional<QPoint> viewPoint) {
    pointed = viewPoint;
    UpdateReadout();
}

void CChildView::UpdateReadout(bool onTick) {
    const QString text = pointed ? ReadoutAt(*pointed) : QString();
    if (text == readout) {
        return;
    }
    // Laying out the text of the tooltip and the status pane costs about as much as a whole
    // tick: values that change under a still pointer are shown a few times a second.
    if (onTick && readoutShown.isValid() && readoutShown.elapsed() < ReadoutRefreshMs) {
        return;
    }
    readoutShown.start();
    readout = text;
    if (underMouse() && pointed) {
        if (readout.isEmpty()) {
            QToolTip::hideText();
        } else {
            QToolTip::showText(mapToGlobal(*pointed + contentsRect().topLeft()), readout, this);
        }
    }
    emit ReadoutChanged(readout);
}

void CChildView::mouseMoveEvent(QMouseEvent* event) {
    PointAt(event->position().toPoint() - contentsRect().topLeft());
    QFrame::mouseMoveEvent(event);
}

void CChildView::leaveEvent(QEvent* event) {
    PointAt(std::nullopt);
    QFrame::leaveEvent(event);
}

void CChildView::keyPressEvent(QKeyEvent* event) {
    // The arrow keys move the read-out column along the strip, without the mouse; Page Up and
    // Page Down move ten columns, Home and End go to the first and the last, Escape stops.
    constexpr int first = FrameCompositionPainter::Left;
    constexpr int last = first + FrameCompositionPainter::Columns - 1;
    constexpr int stripMiddle =
        FrameCompositionPainter::StripTop + FrameCompositionPainter::StripHeight / 2;
    const bool reading = pointed && FrameCompositionPainter::InStripOrChart(*pointed);
    const QPoint at = reading ? *pointed : QPoint(first - 1, stripMiddle);
    int step = 0;
    switch (event->key()) {
    case Qt::Key_Left:
        step = -1;
        break;
    case Qt::Key_Right:
        step = 1;
        break;
    case Qt::Key_PageUp:
        step = -10;
        break;
    case Qt::Key_PageDown:
        step = 10;
        break;
    case Qt::Key_Home:
        PointAt(QPoint(first, at.y()));
        return;
    case Qt::Key_End:
        PointAt(QPoint(last, at.y()));
        return;
    case Qt::Key_Escape:
        if (reading) {
            PointAt(std::nullopt);
            return;
        }
        break;
    default:
        break;
    }
    if (step == 0) {
        QFrame::keyPressEvent(event);
        return;
    }
    PointAt(QPoint(std::clamp(at.x() + step, first, last), at.y()));
}
