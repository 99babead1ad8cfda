#pragma once

#include "app/FrameCompositionImage.h"
#include "app/FrameCompositionPainter.h"

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QFont>
#include <QFrame>
#include <QPoint>
#include <QRegion>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

class UsbFrameDecomposer;

// The main window's client view: paints the decomposer's occupancy arrays as the frame
// composition picture and, every 20 ms, lets them fade and repaints at once. Painting goes
// through an off-screen image that the view keeps between paints: the background, captions and
// legend are drawn into it once, and only the pixels of the cells that changed are rewritten.
// A tick writes them straight onto the window's own pixels where Qt paints into a plain 32-bit
// image (its raster backing store), and the kept image is made again for the next other paint;
// elsewhere it writes them into the kept image and copies those onto the window. The
// background is never erased separately.
//
// Around the picture: it can be frozen (the last picture stays while the recording goes on),
// a legend can be shown right of the charts, and pointing at the strip or a chart (with the
// mouse, or the arrow keys) reads out the column under it.
class CChildView : public QFrame {
    Q_OBJECT

public:
    static constexpr int TimerPeriodMs = 20;

    explicit CChildView(UsbFrameDecomposer& decomposer, QWidget* parent = nullptr);

    // Large enough for the whole picture (captions, strip and charts up to x = 769, y = 380),
    // and the legend when it is shown.
    QSize sizeHint() const override;

    // The caption font: Arial (or the sans face standing in for it), 12 pixels, normal weight.
    const QFont& CaptionFont() const { return captionFont; }

    // Frozen, the view neither repaints from the decomposer nor lets the picture fade: what it
    // shows stays. The decomposer keeps recording, and keeps fading on the timer, so unfreezing
    // shows the live picture at once.
    void SetFrozen(bool frozen);
    bool IsFrozen() const { return frozen; }

    void SetLegendVisible(bool visible);
    bool IsLegendVisible() const { return legendVisible; }

    // One step of the 20 ms timer: lets the decomposer's cells fade and, unless frozen,
    // repaints the cells' rectangle at once.
    void Tick();

    // Asked at every tick while not frozen, until it says yes once: the tick that sees the
    // recording ended shows the cells as the recording left them, without letting them fade
    // first, and emits RecordingEnded (the replay of a file holds its last picture so).
    void SetRecordingEnded(std::function<bool()> ended);

    // The readout of a point in view coordinates (inside the client edge), from the cells the
    // view shows; empty outside the strip and the charts.
    QString ReadoutAt(QPoint viewPoint) const;
    // The readout of the point last pointed at; empty when none.
    const QString& CurrentReadout() const { return readout; }

signals:
    void RecordingEnded();
    // The readout changed (empty: the pointer left the strip and the charts).
    void ReadoutChanged(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    using CellArray = std::array<std::uint8_t, FrameCompositionPainter::CellCount>;

    // Makes the kept image match the view's size and legend and, with catchUp, the cells the
    // window shows after ticks that wrote to the window only.
    void PrepareImage(bool catchUp = true);
    // Copies the decomposer's cells (and its frame period) into the shown ones and finds what
    // changed; returns the widget rectangles that changed, written by the next Write.
    QRegion CompareCells();
    // CompareCells, then writes the changes into the kept image.
    QRegion TakeCells();
    // Takes the cells and paints what changed at once.
    void RefreshFromDecomposer();
    // Reads out the point pointed at again (the cells under it changed), or a new point.
    void UpdateReadout(bool onTick = false);
    void PointAt(std::optional<QPoint> viewPoint);

    UsbFrameDecomposer& decomposer;
    QFont captionFont;
    QBasicTimer timer;

    FrameCompositionImage image; // the kept off-screen image, in view coordinates
    bool imageCurrent = false;   // made for the view's present size and legend
    bool keptBehind = false;     // ticks wrote to the window only; the image is made again
    bool ticking = false;        // a tick has just taken the cells and repaints them
    QRegion tickRegion;          // what that tick repaints
    CellArray in{};              // the cells the image shows
    CellArray out{};
    CellArray nak{};
    double framePeriod = 0.001;

    bool frozen = false;
    std::function<bool()> recordingEnded;
    bool legendVisible = false;
    static constexpr int ReadoutRefreshMs = 250;
    std::optional<QPoint> pointed; // view coordinates
    QString readout;
    QElapsedTimer readoutShown;
};
