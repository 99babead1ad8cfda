/*
 * Turns replay speed text into a pacing factor, or nullopt when unusable.
 */
#include "capture/ReplayOptions.h"

#include "platform/DecimalNumber.h"

namespace capture {

std::optional<double> ParseReplaySpeed(std::string_view text) {
    if (text == "max") {
        return ReplayOptions::AsFastAsPossible;
    }
    const auto factor = platform::ParseDecimalFraction(text);
    // Both limits are accepted; "0" fails here, so only "max" gives 0.
    if (!factor || *factor < ReplayOptions::SlowestFactor ||
        *factor > ReplayOptions::FastestFactor) {
        return std::nullopt;
    }
    return *factor;
}

} // namespace capture
