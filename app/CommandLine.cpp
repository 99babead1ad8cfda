#include "app/CommandLine.h"

#include "sim/UnitOption.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include <cmath>
#include <cstring>
#include <stdexcept>

CommandLine CommandLine::Parse(const QStringList& arguments) {
    CommandLine result;
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Lattice shows live USB bus traffic of an analyzer.\n"
                       "Without options it opens the analyzer selection dialog."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Shows these options."));
    const QCommandLineOption analyzer(
        QStringLiteral("analyzer"),
        QStringLiteral("Records with line N (from 0) of the analyzer list, without the dialog."),
        QStringLiteral("N"));
    const QCommandLineOption quitAfter(
        QStringLiteral("quit-after"),
        QStringLiteral("Closes the main window SECONDS (a decimal number) after start; a message "
                       "box still open before the window appears is closed too."),
        QStringLiteral("SECONDS"));
    const QCommandLineOption screenshot(
        QStringLiteral("screenshot"),
        QStringLiteral("Saves the main window as a PNG image just before it closes."),
        QStringLiteral("FILE.png"));
    const QCommandLineOption unit(
        QStringLiteral("unit"),
        QStringLiteral("Plugs a simulated analyzer unit (repeatable; keys below)."),
        QStringLiteral("FAMILY[:key=value,...]"));
    parser.addOptions({help, analyzer, quitAfter, screenshot, unit});
    // The usage line names the program even when no application object exists yet.
    QString usage = parser.helpText();
    usage =
        QStringLiteral("Usage: lattice [options]") + usage.mid(usage.indexOf(QLatin1Char('\n')));
    usage +=
        QStringLiteral("\nQt's own options (for instance -platform offscreen) work as usual.\n");
    usage += QStringLiteral("\nSimulated units:\n") + QString::fromStdString(sim::UnitOptionHelp());
    result.helpText = usage.toStdWString();

    if (!parser.parse(arguments)) {
        result.error = parser.errorText().toStdWString();
        return result;
    }
    if (!parser.positionalArguments().isEmpty()) {
        result.error = (QStringLiteral("Unexpected argument: ") + parser.positionalArguments()[0])
                           .toStdWString();
        return result;
    }
    result.helpRequested = parser.isSet(help);

    if (parser.isSet(analyzer)) {
        bool ok = false;
        const int line = parser.value(analyzer).toInt(&ok);
        if (!ok || line < 0) {
            result.error = (QStringLiteral("--analyzer needs a line number (0, 1, ...), not \"") +
                            parser.value(analyzer) + QStringLiteral("\""))
                               .toStdWString();
            return result;
        }
        result.analyzer = line;
    }
    if (parser.isSet(quitAfter)) {
        bool ok = false;
        const double seconds = parser.value(quitAfter).toDouble(&ok);
        if (!ok || !std::isfinite(seconds) || seconds < 0 || seconds > 1e6) {
            result.error = (QStringLiteral("--quit-after needs a number of seconds, not \"") +
                            parser.value(quitAfter) + QStringLiteral("\""))
                               .toStdWString();
            return result;
        }
        result.quitAfterSeconds = seconds;
    }
    if (parser.isSet(screenshot)) {
        if (parser.value(screenshot).isEmpty()) {
            result.error = L"--screenshot needs a file name";
            return result;
        }
        result.screenshotPath = parser.value(screenshot).toStdWString();
    }
    for (const QString& text : parser.values(unit)) {
        try {
            sim::ParseUnitOption(text.toStdString());
        } catch (const std::invalid_argument& e) {
            result.error = QString::fromStdString(e.what()).toStdWString();
            return result;
        }
        result.units.push_back(text.toStdString());
    }
    return result;
}

bool CommandLine::AsksForHelp(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            return true;
        }
    }
    return false;
}
