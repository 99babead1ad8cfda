#pragma once

#include <QString>

class QWidget;

// Saves a window as it is shown to a PNG file: File, Save Picture... and --screenshot both
// come here. A path that exists and is not a regular file (a directory, a FIFO, a device) is
// refused before anything is opened, so saving never waits on a reader that is not there.
namespace PictureFile {

// Empty on success, otherwise the reason ("is not a regular file", "cannot be written").
QString Save(QWidget& window, const QString& path);

} // namespace PictureFile
