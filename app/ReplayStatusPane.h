#pragma once

#include "capture/ReplayAnalyzer.h"

#include <QLabel>

#include <functional>

class QTimer;

// The status-bar pane that shows how far a replayed capture file is ("12.3 s of 45.6 s"),
// renewed every 50 ms from the replay analyzer's position; it also tells once when the replay
// has ended.
class ReplayStatusPane : public QLabel {
public:
    using PositionSource = std::function<capture::ReplayPosition()>;

    ReplayStatusPane(PositionSource source, std::function<void()> ended, QWidget* parent = nullptr);

    // A new replay: shows its position now and watches for its end again.
    void Restart();
    // Reads the position (the timer does so every 50 ms).
    void Renew();

private:
    PositionSource source;
    std::function<void()> ended;
    QTimer* timer;
    bool endTold = false;
};
