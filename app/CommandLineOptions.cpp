#include "app/CommandLineOptions.h"

#include "platform/DecimalNumber.h"
#include "platform/TextEncoding.h"
#include "sim/UnitOption.h"

#include <climits>
#include <set>
#include <stdexcept>

namespace {

// The longest --quit-after: about eleven days.
constexpr double MaximumQuitAfterSeconds = 1e6;

std::wstring Wide(const std::string& text) {
    return platform::FromUtf8(text);
}

// Checks one option into `options`; false (with the error set) when it cannot be used.
bool CheckOne(CommandLineOptions& options, const CommandLineOptions::Found& option) {
    const std::string& value = option.value;
    if (option.name == "help") {
        options.helpRequested = true;
    } else if (option.name == "analyzer") {
        const auto line = platform::ParseDecimal(value, INT_MAX);
        if (!line) {
            options.error =
                L"--analyzer needs a line number (0, 1, ...), not \"" + Wide(value) + L"\"";
            return false;
        }
        options.analyzer = static_cast<int>(*line);
    } else if (option.name == "quit-after") {
        const auto seconds = platform::ParseDecimalFraction(value);
        if (!seconds || *seconds > MaximumQuitAfterSeconds) {
            options.error = L"--quit-after needs a number of seconds (such as 2 or 0.5, at most "
                            L"1000000), not \"" +
                            Wide(value) + L"\"";
            return false;
        }
        options.quitAfterSeconds = *seconds;
    } else if (option.name == "screenshot") {
        if (value.empty()) {
            options.error = L"--screenshot needs a file name";
            return false;
        }
        options.screenshotPath = Wide(value);
    } else if (option.name == "unit") {
        try {
            sim::ParseUnitOption(value);
        } catch (const std::invalid_argument& e) {
            options.error = Wide(e.what());
            return false;
        }
        options.units.push_back(value);
    } else {
        options.error = L"Unknown option '" + Wide(option.name) + L"'.";
        return false;
    }
    return true;
}

} // namespace

CommandLineOptions CommandLineOptions::Check(const std::vector<Found>& found) {
    static const std::set<std::string> repeatable = {"help", "unit"};
    CommandLineOptions options;
    std::set<std::string> given;
    for (const Found& option : found) {
        if (!given.insert(option.name).second && repeatable.count(option.name) == 0) {
            options.error = L"--" + Wide(option.name) + L" may be given only once";
            return options;
        }
        if (!CheckOne(options, option)) {
            return options;
        }
    }
    return options;
}
