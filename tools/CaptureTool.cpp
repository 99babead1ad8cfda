/*
 * Picks the subcommand from the first argument and passes the remaining ones, without the
 * command's name, to its Run function, whose exit code becomes the tool's. Help and version are
 * answered here on the normal output; anything unrecognised ends as a usage error.
 */
#include "tools/CaptureTool.h"

#include <cstring>

#include "tools/SubCommands.h"
#include "tools/ToolUsage.h"

#ifndef LATTICE_VERSION
#define LATTICE_VERSION "unknown"
#endif

namespace tools {

int RunCaptureTool(std::span<const std::string> arguments, std::FILE* out, std::FILE* err) {
    if (arguments.empty()) {
        return UsageError(err, "", "no command given (list, record or stats)");
    }
    const std::string& command = arguments[0];
    const auto rest = arguments.subspan(1);
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(ToolHelp().c_str(), out);
        return ExitSuccess;
    }
    if (command == "--version") {
        std::fprintf(out, "%s %s\n", ToolName, LATTICE_VERSION);
        return ExitSuccess;
    }
    if (command == "list") {
        return RunList(rest, out, err);
    }
    if (command == "record") {
        return RunRecord(rest, out, err);
    }
    if (command == "stats") {
        return RunStats(rest, out, err);
    }
    // Options are understood only after a command, so a leading dash gets its own message; an
    // empty argument falls through to the unknown command.
    if (!command.empty() && command[0] == '-') {
        return UsageError(err, "", "unknown option '" + command + "' (a command comes first)");
    }
    return UsageError(err, "", "unknown command '" + command + "' (list, record or stats)");
}

} // namespace tools
