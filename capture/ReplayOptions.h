#pragma once

// How a capture file is played through the live view: how fast, whether it starts over at its
// end, and the bus speed of its packets when the file does not record it. Set from the
// program's --replay-speed, --loop and --speed options.

#include <optional>
#include <string_view>

#include "usbdk/UsbSpeed.h"

namespace capture {

struct ReplayOptions {
    // Bus seconds played per second of the wall clock; AsFastAsPossible plays without waiting.
    double speedFactor = 1.0;
    // Starts the file over at its end, until the recording is stopped.
    bool loop = false;
    // The speed of every packet, instead of the file's (or the survey's for link type 288).
    std::optional<usbdk::UsbSpeed> speed;

    static constexpr double AsFastAsPossible = 0.0;
    static constexpr double SlowestFactor = 0.01;
    static constexpr double FastestFactor = 1000.0;
};

// "max" (AsFastAsPossible) or a decimal factor from 0.01 to 1000 ("0.5", "2"); nullopt for
// anything else.
std::optional<double> ParseReplaySpeed(std::string_view text);

} // namespace capture
