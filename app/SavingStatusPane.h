#pragma once

#include <QLabel>
#include <QString>

class QAction;
class QTimer;
class RecordingSaver;

// The status-bar pane that shows, while the recording is saved, the file's name and size
// ("Saving lattice-20261221-131500.pcapng: 12.3 MB"), renewed every 0.5 s from the writer's
// counters (not per element). It also names the File menu's saving item after what it does now:
// "Save Recording As..." or "Stop Saving" (a saving also ends by itself: a write error, the
// recording's end).
class SavingStatusPane : public QLabel {
public:
    SavingStatusPane(RecordingSaver& saver, QAction* action, QWidget* parent = nullptr);

    // Reads the saver's state now (the timer does so every 0.5 s).
    void Renew();

    // "12.3 MB", "850.0 kB", "512 bytes".
    static QString SizeText(quint64 bytes);

private:
    RecordingSaver& saver;
    QAction* action;
    QTimer* timer;
};
