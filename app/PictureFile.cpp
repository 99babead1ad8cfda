/*
 * Checks the path, renders the window with QWidget::grab and writes it as PNG whatever the file's
 * extension, returning the reason if a step fails.
 */
#include "app/PictureFile.h"

#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QWidget>

QString PictureFile::Save(QWidget& window, const QString& path) {
    if (path.isEmpty()) {
        return QStringLiteral("no file name");
    }
    const QFileInfo info(path); // follows a link to what it names
    // A path that does not exist yet passes, as saving creates it.
    if (info.exists() && !info.isFile()) {
        return QStringLiteral("is not a regular file");
    }
    const QImage image = window.grab().toImage();
    if (!image.save(path, "PNG")) {
        return QStringLiteral("cannot be written");
    }
    return {};
}
