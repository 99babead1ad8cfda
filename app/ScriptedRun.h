#pragma once

#include "app/CommandLine.h"

#include <QObject>

#include <string>

class QMainWindow;

// The scripted parts of a run on the main window: closes it after --quit-after and saves it
// to the --screenshot file just before it closes (whoever closes it).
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
