/*
 * Polls the saver on a timer and turns its state into a label and a menu caption. Renew sets the
 * caption in either state, but reads the file's name and size only while a saving runs.
 */
#include "app/SavingStatusPane.h"

#include "app/RecordingSaver.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

SavingStatusPane::SavingStatusPane(RecordingSaver& saver, QAction* action, QWidget* parent)
    : QLabel(parent), saver(saver), action(action), timer(new QTimer(this)) {
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setAlignment(Qt::AlignCenter);
    connect(timer, &QTimer::timeout, this, &SavingStatusPane::Renew);
    timer->start(500);
    // Sets the caption and visibility at once rather than after the first 500 ms.
    Renew();
}

// Units are decimal: 999 gives "999 bytes", 1000 gives "1.0 kB" and 1000000 gives "1.0 MB".
QString SavingStatusPane::SizeText(quint64 bytes) {
    if (bytes < 1000) {
        return QStringLiteral("%1 bytes").arg(bytes);
    }
    if (bytes < 1000 * 1000) {
        return QStringLiteral("%1 kB").arg(static_cast<double>(bytes) / 1e3, 0, 'f', 1);
    }
    return QStringLiteral("%1 MB").arg(static_cast<double>(bytes) / 1e6, 0, 'f', 1);
}

void SavingStatusPane::Renew() {
    const bool saving = saver.IsSaving();
    const QString label =
        saving ? QStringLiteral("Stop &Saving") : QStringLiteral("Save &Recording As...");
    // A null action is allowed; then only the pane is renewed.
    if (action != nullptr && action->text() != label) {
        action->setText(label);
    }
    if (!saving) {
        setVisible(false);
        return;
    }
    const QString name = QFileInfo(QFile::decodeName(saver.Path().c_str())).fileName();
    const QString text = QStringLiteral("Saving %1: %2").arg(name, SizeText(saver.BytesWritten()));
    if (text != this->text()) {
        setText(text);
    }
    setVisible(true);
}
