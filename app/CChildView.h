#pragma once

#include <QBasicTimer>
#include <QFont>
#include <QFrame>

class UsbFrameDecomposer;

// The main window's client view: paints the decomposer's occupancy arrays as the frame
// composition picture and, every 20 ms, lets them fade and repaints at once. All painting goes
// through an off-screen image; the background is never erased separately.
class CChildView : public QFrame {
public:
    static constexpr int TimerPeriodMs = 20;

    explicit CChildView(UsbFrameDecomposer& decomposer, QWidget* parent = nullptr);

    // Large enough for the whole picture (captions, strip and charts up to x = 769, y = 380).
    QSize sizeHint() const override;

    // The caption font: Arial (or the sans face standing in for it), 12 pixels, normal weight.
    const QFont& CaptionFont() const { return captionFont; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    UsbFrameDecomposer& decomposer;
    QFont captionFont;
    QBasicTimer timer;
};
