/*
 * Runs the `stats` subcommand from its argument words to its exit code. The arguments are checked
 * first, then SummariseCapture reads the file, and the result is printed as text or JSON. Usage
 * faults, read failures and write failures each end the run with a message on `err`.
 */
#include "capture/CaptureFileError.h"
#include "capture/CaptureSurvey.h"
#include "tools/CaptureSummary.h"
#include "tools/CaptureTool.h"
#include "tools/StatsReport.h"
#include "tools/SubCommands.h"
#include "tools/ToolArguments.h"
#include "tools/ToolUsage.h"

#include <new>

namespace tools {

namespace {

// Help is repeatable, so `-h --help` is accepted, while a second --json or --speed is an error.
constexpr OptionRule StatsRules[] = {
    {"help", 'h', false, true},
    {"json", '\0', false, false},
    {"speed", '\0', true, false},
};

} // namespace

int RunStats(std::span<const std::string> arguments, std::FILE* out, std::FILE* err) {
    const ParsedArguments parsed = ParseArguments(arguments, StatsRules);
    if (!parsed.error.empty()) {
        return UsageError(err, "stats", parsed.error);
    }
    // Help is answered before the file is looked for, so `stats --help` works without one. A
    // faulty option elsewhere on the line still wins.
    if (parsed.Has("help")) {
        std::fputs(StatsHelp().c_str(), out);
        return ExitSuccess;
    }
    if (parsed.positionals.empty()) {
        return UsageError(err, "stats", "no capture file given");
    }
    if (parsed.positionals.size() > 1) {
        return UsageError(err, "stats",
                          "one capture file at a time, not also '" + parsed.positionals[1] + "'");
    }
    // Stays empty without --speed, which leaves the choice of speed to SummariseCapture.
    std::optional<usbdk::UsbSpeed> speed;
    if (const std::string* text = parsed.Value("speed")) {
        speed = capture::ParseSpeedName(*text);
        if (!speed) {
            return UsageError(err, "stats",
                              "--speed needs low, full or high, not \"" + *text + "\"");
        }
    }
    const std::string& path = parsed.positionals[0];
    CaptureSummary summary;
    try {
        summary = SummariseCapture(path, speed);
    } catch (const capture::CaptureFileError& e) {
        return Failure(err, "stats", e.what());
    } catch (const std::bad_alloc&) {
        return Failure(err, "stats", path + ": not enough memory to read it");
    }
    const std::string report = parsed.Has("json") ? StatsJson(summary) : StatsText(summary);
    std::fputs(report.c_str(), out);
    // Output is buffered, so a full disk or a closed pipe may show up only at the flush.
    if (std::fflush(out) != 0) {
        return Failure(err, "stats", "the summary could not be written");
    }
    // A damaged file still gets its report on `out`; the failure code then tells scripts that the
    // figures are partial.
    if (!summary.damage.empty()) {
        return Failure(err, "stats", summary.damage + "; the summary covers the file up to there");
    }
    return ExitSuccess;
}

} // namespace tools
