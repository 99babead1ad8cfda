#include "app/ScriptedRun.h"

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
    return QObject::eventFilter(watched, event);
}

void ScriptedRun::SaveScreenshot() {
    saved = true;
    const QString path = QString::fromStdWString(screenshotPath);
    const QImage image = window.grab().toImage();
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "lattice: cannot save the screenshot to %s\n",
                     path.toLocal8Bit().constData());
        succeeded = false;
    }
}
