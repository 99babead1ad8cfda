// The program's command-line options as found by the parser, through their check: one option a
// line, "name" or "name=value" (the value may hold further '=' signs). Nothing may crash, and an
// accepted set of options must hold only what the check promises.

#include "app/CommandLineOptions.h"
#include "sim/UnitOption.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// Splits the text into options, has them checked, and tests an accepted set against the raw list.
// A broken promise aborts, which the fuzzer reports as a crash; refused and accepted input both
// return 0.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) {
        return 0;
    }
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<CommandLineOptions::Found> found;
    // With <= the text after the last newline counts as a line even when empty: "loop\n" gives
    // "loop" and an option with an empty name, and empty input gives one such option.
    for (std::size_t start = 0; start <= text.size();) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view line = text.substr(start, end - start);
        // Only the first '=' splits, so "open=a=b" has the value "a=b". Without one, substr takes
        // the whole line as the name, and "loop" and "loop=" both end up with an empty value.
        const auto equals = line.find('=');
        found.push_back({std::string(line.substr(0, equals)),
                         equals == std::string_view::npos ? std::string()
                                                          : std::string(line.substr(equals + 1))});
        start = end + 1;
    }

    const CommandLineOptions options = CommandLineOptions::Check(found);
    // Refusal is a valid answer to any input, so only accepted sets are examined further.
    if (!options.error.empty()) {
        return 0;
    }
    std::map<std::string, int> counts;
    for (const auto& option : found) {
        ++counts[option.name];
    }
    for (const auto& [name, count] : counts) {
        const bool known = name == "help" || name == "unit" || name == "analyzer" ||
                           name == "quit-after" || name == "screenshot" || name == "open" ||
                           name == "replay-speed" || name == "loop" || name == "speed" ||
                           name == "device" || name == "save";
        // An accepted set holds known names only, and just help and unit may be repeated.
        if (!known || (count > 1 && name != "help" && name != "unit")) {
            std::abort();
        }
    }
    // Looking up an absent name in counts yields 0, so these comparisons also demand that an
    // option not given stays unset. The ranges are written as a negated "inside" test because NaN
    // fails every comparison and is thereby caught. A replay speed of 0 is allowed besides 0.01 to
    // 1000, and open excludes analyzer.
    if ((options.analyzer && *options.analyzer < 0) ||
        (options.quitAfterSeconds &&
         !(*options.quitAfterSeconds >= 0 && *options.quitAfterSeconds <= 1e6)) ||
        options.units.size() != static_cast<std::size_t>(counts["unit"]) ||
        (counts["screenshot"] == 1 && options.screenshotPath.empty()) ||
        (counts["open"] == 1 && (options.openPath.empty() || options.analyzer)) ||
        (counts["save"] == 1 && options.savePath.empty()) ||
        (options.replaySpeed && *options.replaySpeed != 0.0 &&
         !(*options.replaySpeed >= 0.01 && *options.replaySpeed <= 1000.0)) ||
        options.loop != (counts["loop"] == 1) ||
        options.device.has_value() != (counts["device"] == 1) ||
        (options.device && (options.device->address > 127 ||
                            (options.device->endpoint && *options.device->endpoint > 15)))) {
        std::abort();
    }
    for (const std::string& unit : options.units) {
        sim::ParseUnitOption(unit); // accepted once, accepted again: throws nothing
    }
    return 0;
}
