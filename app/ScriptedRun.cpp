/*
 * Watches the main window for its close event and saves a picture of it at that moment, while it
 * still exists. Without a screenshot path no filter is installed.
 */
#include "app/ScriptedRun.h"

#include "app/PictureFile.h"

#include <QEvent>
#include <QImage>
#include <QMainWindow>
#include <QPixmap>
#include <QString>

#include <cstdio>

ScriptedRun::ScriptedRun(QMainWindow& window, const CommandLine& options)
    : QObject(&window), window(window), screenshotPath(options.screenshotPath) {
    if (!screenshotPath.empty()) {
        window.installEventFilter(this);
    }
}

bool ScriptedRun::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window && event->type() == QEvent::Close && !saved) {
        SaveScreenshot();
    }
    // The base class lets the event through, so the window still gets its close event.
    return QObject::eventFilter(watched, event);
}

void ScriptedRun::SaveScreenshot() {
    // Set before the attempt, so a second close event does not save again, even after a failure.
    saved = true;
    const QString path = QString::fromStdWString(screenshotPath);
    const QString error = PictureFile::Save(window, path);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "lattice: cannot save the screenshot to %s: %s\n",
                     path.toLocal8Bit().constData(), error.toLocal8Bit().constData());
        succeeded = false;
    }
}
