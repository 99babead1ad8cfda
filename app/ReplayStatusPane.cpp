/*
 * Polls the position source on a timer and shows its formatted answer in a centred, sunken label.
 */
#include "app/ReplayStatusPane.h"

#include "app/ReplayPositionText.h"

#include <QString>
#include <QTimer>

#include <utility>

ReplayStatusPane::ReplayStatusPane(PositionSource source, QWidget* parent)
    : QLabel(parent), source(std::move(source)), timer(new QTimer(this)) {
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setAlignment(Qt::AlignCenter);
    connect(timer, &QTimer::timeout, this, &ReplayStatusPane::Renew);
    // The label stays empty until the first tick, 200 ms on, unless Renew is called sooner.
    timer->start(200);
}

void ReplayStatusPane::Renew() {
    const QString text = QString::fromStdWString(ReplayPositionText(source()));
    if (text != this->text()) {
        setText(text);
    }
}
