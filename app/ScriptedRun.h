#pragma once

#include "app/CommandLine.h"

#include <QObject>

#include <string>

class QMainWindow;

// The scripted part of a run on the main window: saves it to the --screenshot file just
// before it closes (whoever closes it; --quit-after is CLatticeApp's).
class ScriptedRun : public QObject {
public:
    ScriptedRun(QMainWindow& window, const CommandLine& options);

    // False when the screenshot could not be saved; the reason went to stderr.
    bool Succeeded() const { return succeeded; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SaveScreenshot();

    QMainWindow& window;
    std::wstring screenshotPath;
    bool saved = false;
    bool succeeded = true;
};
