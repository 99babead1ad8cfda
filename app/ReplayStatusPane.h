#pragma once

#include "capture/ReplayAnalyzer.h"

#include <QLabel>

#include <functional>

class QTimer;

// The status-bar pane that shows how far a replayed capture file is ("12.3 s of 45.6 s"),
// renewed five times a second from the replay analyzer's position.
class ReplayStatusPane : public QLabel {
public:
    using PositionSource = std::function<capture::ReplayPosition()>;

    explicit ReplayStatusPane(PositionSource source, QWidget* parent = nullptr);

    // Reads the position now (the timer does so every 200 ms).
    void Renew();

private:
    PositionSource source;
    QTimer* timer;
};
