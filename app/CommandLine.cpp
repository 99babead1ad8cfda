/*
 * Turns the program's arguments into checked options in two stages. Qt's parser first splits the
 * arguments and reports unknown options or absent values; the result is then rewritten as a plain
 * list of long names and values, which CommandLineOptions::Check validates without Qt. The help
 * text is built before any argument is read, so it is available even when parsing fails.
 * AsksForHelp is a separate scan of the raw arguments that needs no Qt object.
 */
#include "app/CommandLine.h"

#include "sim/UnitOption.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QHash>

#include <cstring>
#include <vector>

// Returns early with only the help text and the error filled in when Qt rejects the arguments or
// more than one file is named. Otherwise the error, if there is one, comes from Check.
CommandLine CommandLine::Parse(const QStringList& arguments) {
    CommandLine result;
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Lattice shows live USB bus traffic of an analyzer.\n"
                       "Without options it opens the analyzer selection dialog."));
    // The long name must stand last in the list, because the loop below takes the last name as the
    // one Check knows.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Shows these options."));
    // The third argument, the value name, is what makes the parser expect a value; the loop below
    // tests it as well.
    const QCommandLineOption analyzer(
        QStringLiteral("analyzer"),
        QStringLiteral("Records with line N (from 0, decimal digits) of the analyzer list, "
                       "without the dialog."),
        QStringLiteral("N"));
    const QCommandLineOption quitAfter(
        QStringLiteral("quit-after"),
        QStringLiteral("Closes the main window SECONDS (digits, optionally a point and more "
                       "digits: 2, 0.5) after start; a message box still open before the window "
                       "appears is closed too."),
        QStringLiteral("SECONDS"));
    const QCommandLineOption screenshot(
        QStringLiteral("screenshot"),
        QStringLiteral("Saves the main window as a PNG image just before it closes."),
        QStringLiteral("FILE.png"));
    const QCommandLineOption unit(
        QStringLiteral("unit"),
        QStringLiteral("Plugs a simulated analyzer unit (repeatable; keys below)."),
        QStringLiteral("FAMILY[:key=value,...]"));
    const QCommandLineOption open(
        QStringLiteral("open"),
        QStringLiteral("Replays a pcap/pcapng capture of bus-level USB packets (link types 288, "
                       "293-295) through the view instead of recording from an analyzer."),
        QStringLiteral("FILE"));
    const QCommandLineOption replaySpeed(
        QStringLiteral("replay-speed"),
        QStringLiteral("Plays a capture X times as fast as it was recorded (0.01 to 1000; "
                       "default 1, real time), or as fast as possible with max."),
        QStringLiteral("X|max"));
    // Has no value name, so it is a plain flag and reaches Check with an empty value.
    const QCommandLineOption loop(QStringLiteral("loop"),
                                  QStringLiteral("Starts a capture over at its end."));
    const QCommandLineOption speed(
        QStringLiteral("speed"),
        QStringLiteral("Gives every packet of a capture this bus speed, instead of the one "
                       "judged for a file that does not record it (link type 288)."),
        QStringLiteral("low|full|high"));
    const QCommandLineOption save(
        QStringLiteral("save"),
        QStringLiteral("Saves what is recorded, from the start, to FILE: pcap for a name ending "
                       "in .pcap, else pcapng (with the bus events)."),
        QStringLiteral("FILE"));
    const QCommandLineOption device(
        QStringLiteral("device"),
        QStringLiteral("Marks only the transactions of device ADDRESS (0-127), and of its endpoint "
                       "ENDPOINT (0-15) when given; View, Show All Devices clears it."),
        QStringLiteral("ADDRESS[.ENDPOINT]"));
    // An option added here must also be put into the known list below; a name absent from that
    // list is skipped without an error.
    parser.addOptions({help, analyzer, quitAfter, screenshot, device, unit, open, replaySpeed, loop,
                       speed, save});
    // A capture named without --open is opened too, as a file manager starts the program.
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("A capture to replay, as with --open FILE."),
                                 QStringLiteral("[FILE]"));
    // The usage line names the program even when no application object exists yet.
    QString usage = parser.helpText();
    // Replaces everything before the first line break, which is Qt's own usage line, and keeps the
    // rest of the text.
    usage = QStringLiteral("Usage: lattice [options] [FILE]") +
            usage.mid(usage.indexOf(QLatin1Char('\n')));
    usage +=
        QStringLiteral("\nQt's own options (for instance -platform offscreen) work as usual.\n");
    usage += QStringLiteral("\nSimulated units:\n") + QString::fromStdString(sim::UnitOptionHelp());
    result.helpText = usage.toStdWString();

    // parse() only reports a failure, whereas process() would print a message and end the program
    // itself.
    if (!parser.parse(arguments)) {
        result.error = parser.errorText().toStdWString();
        return result;
    }
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1) {
        result.error = (QStringLiteral("Unexpected argument: ") + files[1] +
                        QStringLiteral(" (one capture at a time)"))
                           .toStdWString();
        return result;
    }

    // The options in the order given, each with its value; repeats are kept for the check.
    const QList<const QCommandLineOption*> known = {&help,   &analyzer, &quitAfter, &screenshot,
                                                    &device, &unit,     &open,      &replaySpeed,
                                                    &loop,   &speed,    &save};
    std::vector<Found> found;
    QHash<QString, qsizetype> used; // values taken so far, by long name
    // optionNames() holds one entry for each time an option was given, so repeats appear here
    // again.
    for (const QString& name : parser.optionNames()) {
        for (const QCommandLineOption* option : known) {
            if (!option->names().contains(name)) {
                continue;
            }
            const QString longName = option->names().constLast();
            QString value;
            if (!option->valueName().isEmpty()) {
                // values() returns all values of one option in order, and the counter picks the
                // next. For "--unit A --unit B" the first pass takes index 0, A, and the second
                // index 1, B. A counter that starts at 0 for a new name comes from the hash's
                // default value.
                value = parser.values(longName).value(used[longName]++);
            }
            found.push_back({longName.toStdString(), value.toStdString()});
        }
    }
    // Appended after the named options, so in a clash with --open it is the file argument that
    // counts as the repeat.
    if (!files.isEmpty()) {
        // Checked like --open: naming a file and giving --open as well is a repeat.
        found.push_back({"open", files[0].toStdString()});
    }
    // Assigns only the base part, so the help text stored above survives. Every base field is
    // overwritten, including error, which is why the earlier failures return before this point.
    static_cast<CommandLineOptions&>(result) = Check(found);
    return result;
}

// Compares whole arguments from index 1, past the program name, so "--help" matches but
// "--help-me" does not.
bool CommandLine::AsksForHelp(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            return true;
        }
    }
    return false;
}
