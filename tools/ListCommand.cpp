/*
 * Prints the analyzers found, one line each: the number, a tab and the description. The arguments
 * are checked completely before any simulated unit is plugged or any analyzer enumerated, so a
 * usage error prints no list.
 */
#include "app/SystemAnalyzers.h"
#include "platform/TextEncoding.h"
#include "tools/CaptureTool.h"
#include "tools/SimulatedUnits.h"
#include "tools/SubCommands.h"
#include "tools/ToolArguments.h"
#include "tools/ToolUsage.h"
#include "usbdk/AnalyzerRegistry.h"

namespace tools {

namespace {

constexpr OptionRule ListRules[] = {
    {"help", 'h', false, true},
    {"unit", '\0', true, true},
};

} // namespace

int RunList(std::span<const std::string> arguments, std::FILE* out, std::FILE* err) {
    const ParsedArguments parsed = ParseArguments(arguments, ListRules);
    if (!parsed.error.empty()) {
        return UsageError(err, "list", parsed.error);
    }
    if (parsed.Has("help")) {
        std::fputs(ListHelp().c_str(), out);
        return ExitSuccess;
    }
    if (!parsed.positionals.empty()) {
        return UsageError(err, "list", "unexpected argument '" + parsed.positionals[0] + "'");
    }
    const std::vector<std::string> units = parsed.Values("unit");
    if (const std::string fault = SimulatedUnits::Check(units); !fault.empty()) {
        return UsageError(err, "list", fault);
    }
    // Declared before the registry, so it is destroyed after it.
    const SimulatedUnits plugged(units);
    usbdk::AnalyzerRegistry registry;
    RegisterSystemFactories(registry);
    const auto descriptions = EnumerateAnalyzers(registry);
    for (std::size_t line = 0; line < descriptions.size(); ++line) {
        // Counts from 0, the same index into the enumeration that `record` takes with --analyzer.
        std::fprintf(out, "%zu\t%s\n", line,
                     platform::ToUtf8(AnalyzerLineText(descriptions[line])).c_str());
    }
    // Output is buffered, so a failed write may show only at the flush; it then gives the failure
    // code.
    return std::fflush(out) == 0 ? ExitSuccess : ExitFailure;
}

} // namespace tools
