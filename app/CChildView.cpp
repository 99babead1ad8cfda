#include "app/CChildView.h"

#include <utility>

#include "app/CMemDC.h"
#include "app/FrameCompositionLegend.h"
#include "app/FrameReadout.h"
#include "decomposer/UsbFrameDecomposer.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QTimerEvent>
#include <QToolTip>
#include <QTransform>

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

void CChildView::PrepareImage(bool catchUp) {
    const QSize size = contentsRect().size().expandedTo(QSize(1, 1));
    if (imageCurrent && image.IsPrepared(size) && !(catchUp && keptBehind)) {
        return;
    }
    // Made again from the cells shown: pixel for pixel what the window shows.
    image.Prepare(size, captionFont, legendVisible);
    image.Update(in, out, nak);
    imageCurrent = true;
    keptBehind = false;
}

QRegion CChildView::CompareCells() {
    PrepareImage(false); // the changes may go to the window, which is not behind
    // The decomposer's lock is held only while the cells are copied, not while painting.
    decomposer.CopyCells(in.data(), out.data(), nak.data());
    framePeriod = decomposer.GetFramePeriod();
    return image.Compare(in, out, nak).translated(contentsRect().topLeft());
}

QRegion CChildView::TakeCells() {
    PrepareImage();
    const QRegion changed = CompareCells();
    image.Write();
    return changed;
}

namespace {

// The pixels a paint of the widget goes to, when they can be written directly: a 32-bit image
// (Qt's raster backing store) with one device pixel per pixel and the widget at a whole-pixel
// offset in it. Else none, and the paint goes through QPainter.
std::optional<FrameCompositionImage::Surface> DirectSurface(QPainter& paint, QPoint topLeft) {
    QPaintEngine* engine = paint.paintEngine();
    if (engine == nullptr || engine->type() != QPaintEngine::Raster) {
        return std::nullopt;
    }
    QPaintDevice* device = engine->paintDevice();
    if (device == nullptr || device->devType() != QInternal::Image) {
        return std::nullopt;
    }
    auto* surface = static_cast<QImage*>(device);
    const QImage::Format format = surface->format();
    if ((format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied) ||
        surface->devicePixelRatio() != 1.0 || !surface->isDetached()) {
        return std::nullopt;
    }
    const QTransform transform = paint.deviceTransform();
    const QPoint offset(qRound(transform.dx()), qRound(transform.dy()));
    if (transform.type() > QTransform::TxTranslate || offset.x() != transform.dx() ||
        offset.y() != transform.dy()) {
        return std::nullopt;
    }
    return FrameCompositionImage::Surface{surface->bits(), surface->bytesPerLine(),
                                          surface->width(), surface->height(), offset + topLeft};
}

} // namespace

void CChildView::paintEvent(QPaintEvent* event) {
    QPainter paint(this);
    const QRect contents = contentsRect();
    const QRegion region = event->region() & contents;
    if (ticking && event->region() == tickRegion && image.HasChanges()) {
        // A tick's own repaint of what changed: the window's pixels still show the picture the
        // last paint left there, so the changes are written straight onto them, once, instead
        // of into the kept image and copied over. The kept image catches up at the next other
        // paint.
        if (const auto surface = DirectSurface(paint, contents.topLeft())) {
            image.Write(*surface);
            keptBehind = true;
            return;
        }
    }
    if (!region.isEmpty()) {
        PrepareImage();
        image.Write(); // a tick's changes, when they could not go to the window directly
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
    const QRegion changed = CompareCells();
    if (!changed.isEmpty()) {
        ticking = true;
        tickRegion = changed;
        repaint(changed);
        ticking = false;
    }
    // Changes no paint took (a hidden window) go into the kept image.
    image.Write();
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
