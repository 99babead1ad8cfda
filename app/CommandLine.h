#pragma once

#include "app/CommandLineOptions.h"

#include <QStringList>

#include <string>

// The program's command line: Qt's parser finds the program's own options (Qt's options such as
// -platform are taken by QApplication before these are parsed) and CommandLineOptions checks
// their values. Add new options in both: a QCommandLineOption in Parse, a field and its check
// in CommandLineOptions.
struct CommandLine : CommandLineOptions {
    std::wstring helpText;

    // arguments[0] is the program name.
    static CommandLine Parse(const QStringList& arguments);
    // True when the raw arguments ask for help; checked before any window system is needed.
    static bool AsksForHelp(int argc, char** argv);
};
