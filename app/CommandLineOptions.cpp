/*
 * Checks the options found on the command line and stores them as typed fields. Check walks the
 * list in order, refuses repeats and hands each entry to CheckOne, which validates one value and
 * writes its field or the error text. The first fault ends the walk, so fields set before it keep
 * their values and a caller has to look at error first. Rules that involve two options come after
 * the walk, when all of them are known.
 */
#include "app/CommandLineOptions.h"

#include "capture/CaptureSurvey.h"
#include "capture/ReplayOptions.h"
#include "platform/DecimalNumber.h"
#include "platform/TextEncoding.h"
#include "sim/UnitOption.h"

#include <climits>
#include <set>
#include <stdexcept>

namespace {

// The longest --quit-after: about eleven days.
constexpr double MaximumQuitAfterSeconds = 1e6;

// Values arrive as UTF-8 while the error texts are wide, so a value quoted in a message is
// converted here.
std::wstring Wide(const std::string& text) {
    return platform::FromUtf8(text);
}

// Checks one option into `options`; false (with the error set) when it cannot be used.
bool CheckOne(CommandLineOptions& options, const CommandLineOptions::Found& option) {
    const std::string& value = option.value;
    if (option.name == "help") {
        options.helpRequested = true;
    } else if (option.name == "analyzer") {
        // INT_MAX is given as the limit so that the result fits the cast to int below. Whether the
        // analyzer list has such a line is not checked here.
        const auto line = platform::ParseDecimal(value, INT_MAX);
        if (!line) {
            options.error =
                L"--analyzer needs a line number (0, 1, ...), not \"" + Wide(value) + L"\"";
            return false;
        }
        options.analyzer = static_cast<int>(*line);
    } else if (option.name == "quit-after") {
        const auto seconds = platform::ParseDecimalFraction(value);
        // The limit itself is accepted: 1000000 passes, 1000000.5 does not.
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
    } else if (option.name == "device") {
        std::string why;
        options.device = DeviceFilter::Parse(value, &why);
        if (!options.device) {
            options.error = L"--device needs ADDRESS or ADDRESS.ENDPOINT (such as 3 or 3.1): " +
                            Wide(why) + L", not \"" + Wide(value) + L"\"";
            return false;
        }
    } else if (option.name == "open") {
        if (value.empty()) {
            options.error = L"--open needs the name of a capture file";
            return false;
        }
        // Stays UTF-8, as savePath does; only the screenshot path is stored as wide text.
        options.openPath = value;
    } else if (option.name == "save") {
        if (value.empty()) {
            options.error = L"--save needs the name of a file to save the recording to";
            return false;
        }
        options.savePath = value;
    } else if (option.name == "replay-speed") {
        options.replaySpeed = capture::ParseReplaySpeed(value);
        // Tests whether there is a value, not the value itself: max is stored as 0, which a test
        // of the number would refuse.
        if (!options.replaySpeed) {
            options.error = L"--replay-speed needs a factor from 0.01 to 1000 (such as 0.5 or 2) "
                            L"or max, not \"" +
                            Wide(value) + L"\"";
            return false;
        }
    } else if (option.name == "loop") {
        options.loop = true;
    } else if (option.name == "speed") {
        options.speed = capture::ParseSpeedName(value);
        if (!options.speed) {
            options.error = L"--speed needs low, full or high, not \"" + Wide(value) + L"\"";
            return false;
        }
    } else if (option.name == "unit") {
        try {
            // Called only for its check. The text itself is stored below, and the exception's
            // message becomes the error.
            sim::ParseUnitOption(value);
        } catch (const std::invalid_argument& e) {
            options.error = Wide(e.what());
            return false;
        }
        options.units.push_back(value);
    } else {
        // An option that the parser knows but that has no branch above ends here.
        options.error = L"Unknown option '" + Wide(option.name) + L"'.";
        return false;
    }
    return true;
}

} // namespace

// The repeat test comes before the value test, so a second --speed is reported as a repeat even if
// its value is wrong too.
CommandLineOptions CommandLineOptions::Check(const std::vector<Found>& found) {
    static const std::set<std::string> repeatable = {"help", "unit"};
    CommandLineOptions options;
    std::set<std::string> given;
    for (const Found& option : found) {
        // insert() reports false for a name already in the set: a second "unit" passes because it
        // is repeatable, a second "open" stops here.
        if (!given.insert(option.name).second && repeatable.count(option.name) == 0) {
            options.error = L"--" + Wide(option.name) + L" may be given only once";
            return options;
        }
        if (!CheckOne(options, option)) {
            return options;
        }
    }
    // Stands after the loop because the two options may come in either order. An empty openPath
    // means that --open was not given, since CheckOne refuses an empty name.
    if (options.analyzer && !options.openPath.empty()) {
        options.error = L"--open and --analyzer cannot be given together: one recording at a time";
    }
    return options;
}
