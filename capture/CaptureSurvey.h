#pragma once

// A look at the start of a capture file before it is played: the bus speed of its packets
// when the file does not record it (link type 288), and whether its timestamps are good
// enough for a faithful picture. The replay analyzer, "Open Capture..." and the headless
// tools show the reasons once.

#include <cstdint>
#include <optional>
#include <string>

#include "capture/CaptureFileReader.h"
#include "usbdk/UsbSpeed.h"

namespace capture {

struct SpeedDecision {
    usbdk::UsbSpeed speed = usbdk::UsbSpeed::Full;
    std::string reason; // "the file's link type 295 says high speed", ...
};

struct TimestampVerdict {
    bool approximate = false;
    // Empty when good; else one line for "the picture of this file is approximate: <reason>".
    std::string reason;
};

struct CaptureSurvey {
    SpeedDecision speed;
    TimestampVerdict timestamps;
    std::uint64_t packetsLookedAt = 0;
};

// How much of the file the survey reads: it stops at whichever bound comes first.
struct SurveyBounds {
    std::uint64_t packets = 10000;                    // packet records
    std::uint64_t records = 100000;                   // records and blocks, delivered or not
    std::uint64_t captureNs = 10ull * 1'000'000'000u; // capture time after the first record
};

// Reads the start of the file from `reader` (which it consumes). The speed is, in this order:
// the override; the file's link type (293/294/295); the speed events (the one in force at the
// first packet, else the first later one); high-speed evidence: valid SPLIT, PING, NYET, DATA2
// or MDATA packets, or valid SOFs repeating their frame number at least three times (a
// high-speed bus sends eight per frame); where the timestamps are good, the median spacing of
// successive SOFs (100-150 us high speed, 0.9-1.1 ms full speed); low-speed keep-alive events
// (low speed); else full speed.
// The timestamps are approximate when their unit is coarser than 100 ns, or when at least 5%
// of the packets (and at least 10) start before the one before them has ended on the wire at
// the bus speed; when the speed is only the full-speed default, the shorter high-speed wire
// time is used so that a bus of unknown speed is not blamed for its timestamps.
// Throws CaptureFileError when the file is damaged within the part it reads.
CaptureSurvey SurveyCapture(CaptureFileReader& reader,
                            std::optional<usbdk::UsbSpeed> speedOverride = std::nullopt,
                            const SurveyBounds& bounds = {});
CaptureSurvey SurveyCapture(const std::string& path,
                            std::optional<usbdk::UsbSpeed> speedOverride = std::nullopt,
                            const SurveyBounds& bounds = {});

// "low", "full", "high" (and "low behind a hub", "not set").
const char* SpeedName(usbdk::UsbSpeed speed);
// Parses "low", "full" or "high", as the speed override options take it.
std::optional<usbdk::UsbSpeed> ParseSpeedName(const std::string& text);

} // namespace capture
