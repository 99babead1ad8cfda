#pragma once

#include <QStringList>

#include <optional>
#include <string>
#include <vector>

// The program's own command-line options (Qt's options such as -platform are taken by
// QApplication before these are parsed). Add new options here: one field, one line in Parse.
struct CommandLine {
    // --analyzer N: select line N of the analyzer list and confirm it without the dialog.
    std::optional<int> analyzer;
    // --quit-after SECONDS: close the main window that long after start (and, before it opens,
    // any message box still waiting).
    std::optional<double> quitAfterSeconds;
    // --screenshot FILE.png: save the main window, as shown, just before it closes.
    std::wstring screenshotPath;
    // --unit FAMILY[:key=value,...] (repeatable): simulated units plugged at start, checked.
    std::vector<std::string> units;

    bool helpRequested = false;
    std::wstring helpText;
    // Set when the arguments cannot be used; the program then ends with exit code 2.
    std::wstring error;

    // arguments[0] is the program name.
    static CommandLine Parse(const QStringList& arguments);
    // True when the raw arguments ask for help; checked before any window system is needed.
    static bool AsksForHelp(int argc, char** argv);
};
