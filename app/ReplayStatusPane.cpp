#include "app/ReplayStatusPane.h"

#include "app/ReplayPositionText.h"

#include <QString>
#include <QTimer>

#include <utility>

ReplayStatusPane::ReplayStatusPane(PositionSource source, std::function<void()> ended,
                                   QWidget* parent)
    : QLabel(parent), source(std::move(source)), ended(std::move(ended)), timer(new QTimer(this)) {
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setAlignment(Qt::AlignCenter);
    connect(timer, &QTimer::timeout, this, &ReplayStatusPane::Renew);
    timer->start(50);
}

void ReplayStatusPane::Restart() {
    endTold = false;
    Renew();
}

void ReplayStatusPane::Renew() {
    const capture::ReplayPosition position = source();
    const QString text = QString::fromStdWString(ReplayPositionText(position));
    if (text != this->text()) {
        setText(text);
    }
    if (position.ended && !endTold) {
        endTold = true;
        ended();
    }
}
