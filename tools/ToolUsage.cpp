/*
 * Builds the help texts and prints the error messages of the command-line tool. The option
 * descriptions are constants that both a command's own help and the overall help insert, so the
 * two cannot disagree. UsageError and Failure print a message under the command's name and return
 * the matching exit code, which lets a caller write `return UsageError(...)`. The texts are
 * written by hand and have to follow the option tables and the exit codes.
 */
#include "tools/ToolUsage.h"

#include "sim/UnitOption.h"
#include "tools/CaptureTool.h"

namespace tools {

namespace {

// "Keys below" refers to the simulated units section, so a help text that inserts this block must
// also append sim::UnitOptionHelp() after it.
const char* const ListOptions =
    "  --unit FAMILY[:key=value,...]\n"
    "      Plugs a simulated analyzer unit before the analyzers are listed (repeatable;\n"
    "      keys below).\n";

// Also points to the keys below and needs the same section after it. The wording on number
// formats, defaults and file endings describes behaviour implemented elsewhere, so it must change
// along with that.
const char* const RecordOptions =
    "  -w, --write FILE\n"
    "      The file to record to (required): pcap for a name ending in .pcap, pcapng\n"
    "      (with the bus events) for any other name. An existing file is replaced.\n"
    "  --analyzer N\n"
    "      Records with line N (from 0, decimal digits) of `list`; default 0.\n"
    "  --unit FAMILY[:key=value,...]\n"
    "      Plugs a simulated analyzer unit first (repeatable; keys below).\n"
    "  --duration SECONDS\n"
    "      Stops after SECONDS (digits, optionally a point and more digits: 3, 0.5);\n"
    "      without it the recording runs until SIGINT (Ctrl+C) or SIGTERM.\n";

// Describes the options in the StatsRules table; an option added there stays invisible to users
// until it is added here and to the usage line in StatsHelp.
const char* const StatsOptions = "  --json\n"
                                 "      Prints the summary as one JSON object, for scripts.\n"
                                 "  --speed low|full|high\n"
                                 "      The bus speed of the file's packets, instead of the one "
                                 "the file records\n"
                                 "      or its start suggests.\n";

const char* const CommonOptions = "  -h, --help\n"
                                  "      Shows the help of the tool or of one command.\n"
                                  "  --version\n"
                                  "      Shows the version.\n";

// An empty subcommand stands for the tool itself and adds no trailing space, so the hint built
// from it reads correctly in both cases.
std::string Prefix(const std::string& subcommand) {
    return subcommand.empty() ? std::string(ToolName) : std::string(ToolName) + " " + subcommand;
}

} // namespace

// One operand is wrapped in std::string because + cannot join two character pointers; the rest of
// the chain then appends to a string.
std::string ListHelp() {
    return "Usage: lattice-capture list [--unit FAMILY[:key=value,...]]...\n\n"
           "Lists the analyzers that the program's selection dialog would list, in its order and\n"
           "with its texts, one per line after its number (the number --analyzer takes).\n\n"
           "Options:\n" +
           std::string(ListOptions) + CommonOptions + "\nSimulated units:\n" +
           sim::UnitOptionHelp();
}

// The prose promises an exit code and the reasons a recording ends, which scripts may rely on, so
// a change to how recording stops belongs here too.
std::string RecordHelp() {
    return "Usage: lattice-capture record -w FILE [--analyzer N] [--unit ...]... "
           "[--duration SECONDS]\n\n"
           "Records from an analyzer into FILE until the duration has passed or the tool is\n"
           "interrupted (SIGINT, SIGTERM), then closes the file. While stderr is a terminal a\n"
           "progress line shows once a second; a summary follows at the end. A status report of\n"
           "the analyzer (overflow, same host controller, a unit that is gone, out of memory)\n"
           "is printed and ends the recording with exit code 1; so does a file that cannot be\n"
           "written.\n\n"
           "Options:\n" +
           std::string(RecordOptions) + CommonOptions + "\nSimulated units:\n" +
           sim::UnitOptionHelp();
}

// Has no simulated units section, since `stats` takes no --unit option. The definition of bus time
// explains the shares in both report forms; it leaves out bit stuffing, so a figure is slightly
// below the real time on the wire whenever stuffing occurred.
std::string StatsHelp() {
    return "Usage: lattice-capture stats [--json] [--speed low|full|high] FILE\n\n"
           "Reads a capture file (pcap or pcapng with bus-level USB packets) and summarises it:\n"
           "duration, bus speed and why, timestamp quality, packets, transactions by kind and\n"
           "outcome (ACK, NAK, STALL, NYET, ERR; \"no handshake\": data without one, as in\n"
           "isochronous and complete-split IN transactions; \"none\": neither data nor\n"
           "handshake), packet errors (CRC, length, PID), bus events, and per device and endpoint\n"
           "the transactions, payload bytes, NAK share and share of bus time. Bus time is the\n"
           "packets' time on the wire at their speed (SYNC, 8 bits per byte, end of packet;\n"
           "without bit stuffing) divided by the time from the first to the last packet.\n\n"
           "Options:\n" +
           std::string(StatsOptions) + CommonOptions;
}

// Puts the option blocks of all commands in one text and the unit keys once at the end, where the
// "below" of both --unit entries still holds.
std::string ToolHelp() {
    return "Usage: lattice-capture COMMAND [options]\n\n"
           "Records USB bus traffic from an analyzer into a pcap or pcapng file and summarises\n"
           "capture files, without a window.\n\n"
           "Commands:\n"
           "  list     Lists the analyzers, one per line with its number.\n"
           "  record   Records from an analyzer into a file.\n"
           "  stats    Summarises a capture file.\n"
           "'lattice-capture COMMAND --help' shows the help of one command.\n\n"
           "Options of lattice-capture list:\n" +
           std::string(ListOptions) + "\nOptions of lattice-capture record:\n" + RecordOptions +
           "\nOptions of lattice-capture stats:\n" + StatsOptions +
           "\nOptions of every command:\n" + CommonOptions +
           "\nExit status: 0 success, 1 a failure of the recording or of the file, 2 bad usage.\n"
           "\nSimulated units:\n" +
           sim::UnitOptionHelp();
}

// For a command line that cannot be used: adds a second line pointing to the help of the same
// command. The message is passed as an argument and not as the format, so a '%' in a user's word
// is printed as it stands.
int UsageError(std::FILE* err, const std::string& subcommand, const std::string& message) {
    std::fprintf(err, "%s: %s\nTry '%s --help'.\n", Prefix(subcommand).c_str(), message.c_str(),
                 Prefix(subcommand).c_str());
    return ExitUsage;
}

// For a well-formed command that failed while running, so there is no hint about the help. The
// separate exit code lets scripts tell a bad file from a bad command line.
int Failure(std::FILE* err, const std::string& subcommand, const std::string& message) {
    std::fprintf(err, "%s: %s\n", Prefix(subcommand).c_str(), message.c_str());
    return ExitFailure;
}

} // namespace tools
