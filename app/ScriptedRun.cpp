#include "app/ScriptedRun.h"

#include <QEvent>
#include <QImage>
#include <QMainWindow>
#include <QPixmap>
#include <QString>
#include <QTimer>

#include <cmath>
#include <cstdio>

ScriptedRun::ScriptedRun(QMainWindow& window, const CommandLine& options)
    : QObject(&window), window(window), screenshotPath(options.screenshotPath) {
    if (!screenshotPath.empty()) {
        window.installEventFilter(this);
    }
    if (options.quitAfterSeconds) {
        const int ms = static_cast<int>(std::lround(*options.quitAfterSeconds * 1000.0));
        QTimer::singleShot(ms, &window, [&window] { window.close(); });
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
