/*
 * Reads the start of a capture once and settles two things from what it collected: the bus speed
 * and whether the timestamps can be relied on. The reading loop only gathers evidence (link type,
 * speed events, packet IDs, SOF numbers and spacing, packet times and lengths), and the decisions
 * follow after it. Their order matters: the timestamp resolution is judged before the speed,
 * because SOF spacing counts only with fine timestamps, and the overlap check comes last because
 * it needs the speed. Each decision carries a reason text meant for the user. The reader is used
 * up by the survey, so playing the file needs a fresh one.
 */
#include "capture/CaptureSurvey.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "capture/BusEventSpeed.h"
#include "capture/ReaderCommon.h"
#include "usbdk/UsbPacket.h"
#include "usbdk/UsbPid.h"

namespace capture {

namespace {

using usbdk::UsbSpeed;

// A single repeat could be a duplicated record, so several are asked for. One full high-speed
// frame of eight equal SOFs already gives seven repeats.
constexpr int SofRepeatsForHighSpeed = 3;
constexpr double FinestGoodResolution = 100e-9;
constexpr double OverlapShare = 0.05;
constexpr std::uint64_t OverlapMinimum = 10;

// ERR is left out although high speed uses it: its PID value is the same as that of PRE, which
// full-speed buses send ahead of low-speed traffic, so it proves nothing.
bool IsHighSpeedOnlyPid(std::uint8_t pid) {
    namespace p = usbdk::Pid;
    return pid == p::Split || pid == p::Ping || pid == p::Nyet || pid == p::Data2 ||
           pid == p::MData;
}

// A corrupted packet can show any PID byte, so a packet counts as evidence only when Check finds
// no error in it.
bool IsValid(std::span<const std::uint8_t> bytes) {
    usbdk::UsbPacket packet;
    packet.bytes.Assign(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    return packet.Check() == 0;
}

// Nanoseconds a packet of `length` bytes takes on the wire after its SYNC starts (bit stuffing
// and EOP left out, so that the figure never exceeds the real one).
double WireNs(std::size_t length, UsbSpeed speed) {
    // The constant is the SYNC length in bits: 32 at high speed, 8 otherwise. A 3-byte token takes
    // 56 bits or about 117 ns at high speed, 32 bits or about 2667 ns at full speed and about
    // 21333 ns at low speed. NotSet is timed as full speed.
    switch (speed) {
    case UsbSpeed::High:
        return (static_cast<double>(length) * 8 + 32) * (1e9 / 480e6);
    case UsbSpeed::Low:
    case UsbSpeed::LowPre:
        return (static_cast<double>(length) * 8 + 8) * (1e9 / 1.5e6);
    default:
        return (static_cast<double>(length) * 8 + 8) * (1e9 / 12e6);
    }
}

std::string SpeedOfEventText(const CaptureRecord& r) {
    if (!r.text.empty()) {
        std::string quoted = "\"";
        quoted.append(r.text);
        quoted += '"';
        return quoted;
    }
    return "event " + std::to_string(static_cast<int>(r.event));
}

// The format must consume exactly one double; a result longer than the buffer is cut off, not
// overrun.
std::string Format(const char* format, double value) {
    char text[160];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The packets kept for the timestamp check: their time and length.
struct PacketTime {
    std::uint64_t ns;
    std::uint32_t length;
};

} // namespace

const char* SpeedName(UsbSpeed speed) {
    switch (speed) {
    case UsbSpeed::Low:
        return "low";
    case UsbSpeed::LowPre:
        return "low behind a hub";
    case UsbSpeed::Full:
        return "full";
    case UsbSpeed::High:
        return "high";
    default:
        return "not set";
    }
}

// Matches exactly, in lower case. The other names SpeedName gives are not accepted and yield
// nullopt.
std::optional<UsbSpeed> ParseSpeedName(const std::string& text) {
    if (text == "low") {
        return UsbSpeed::Low;
    }
    if (text == "full") {
        return UsbSpeed::Full;
    }
    if (text == "high") {
        return UsbSpeed::High;
    }
    return std::nullopt;
}

CaptureSurvey SurveyCapture(const std::string& path, std::optional<UsbSpeed> speedOverride,
                            const SurveyBounds& bounds) {
    auto reader = CaptureFileReader::Open(path);
    return SurveyCapture(*reader, speedOverride, bounds);
}

CaptureSurvey SurveyCapture(CaptureFileReader& reader, std::optional<UsbSpeed> speedOverride,
                            const SurveyBounds& bounds) {
    std::optional<SpeedDecision> linkSpeed;
    std::optional<SpeedDecision> eventSpeed;
    UsbSpeed trackedSpeed = UsbSpeed::NotSet;
    std::string trackedReason;
    std::optional<SpeedDecision> highSpeedPacket;
    int sofRepeats = 0;
    std::optional<std::uint16_t> lastFrame;
    std::optional<std::uint64_t> lastSofNs;
    std::vector<std::uint64_t> sofGaps;
    bool keepAlive = false;
    double coarsest = 0;
    std::vector<PacketTime> packets;

    // Records the reader passes over count too: a long run of them is not read to its end.
    reader.LimitReading(bounds.records);
    std::uint64_t records = 0;
    std::optional<std::uint64_t> firstNs;
    CaptureRecord r;
    // Next stands last so that no further record is read once a bound is reached.
    while (packets.size() < bounds.packets && records < bounds.records && reader.Next(r)) {
        ++records;
        if (r.hasTimestamp) {
            if (!firstNs) {
                // The first timestamped record, event or packet, sets the origin. A record earlier
                // than it never ends the loop, and testing the order first keeps the unsigned
                // subtraction from wrapping. The record that passes the bound is not evaluated.
                firstNs = r.timestampNs;
            } else if (r.timestampNs > *firstNs && r.timestampNs - *firstNs > bounds.captureNs) {
                break;
            }
        }
        if (r.kind == CaptureRecord::Kind::Event) {
            // Before the first packet the latest speed event wins, and one that says NotSet
            // cancels those before it. After packets have been kept, only the first event with a
            // real speed is taken, and only if no event speed was found earlier.
            if (const auto speed = SpeedOfEvent(r.event)) {
                trackedSpeed = *speed;
                trackedReason = SpeedOfEventText(r);
                if (!eventSpeed && *speed != UsbSpeed::NotSet && !packets.empty()) {
                    eventSpeed = SpeedDecision{*speed, "the file's " + trackedReason};
                }
            }
            keepAlive = keepAlive || r.event == BusEventCode::LowSpeedKeepAlive;
            continue;
        }
        if (packets.empty() && trackedSpeed != UsbSpeed::NotSet) {
            eventSpeed = SpeedDecision{trackedSpeed,
                                       "the file's " + trackedReason + " before its first packet"};
        }
        if (!linkSpeed && SpeedOfLinkType(r.linkType) != UsbSpeed::NotSet) {
            linkSpeed =
                SpeedDecision{SpeedOfLinkType(r.linkType),
                              "the file's link type " + std::to_string(r.linkType) + " says " +
                                  SpeedName(SpeedOfLinkType(r.linkType)) + " speed"};
        }
        // The coarsest step among the timestamped packets decides, since records of one file may
        // differ in resolution.
        coarsest = std::max(coarsest, r.hasTimestamp ? r.resolutionSeconds : 0.0);
        if (r.hasTimestamp) {
            packets.push_back({r.timestampNs, static_cast<std::uint32_t>(r.bytes.size())});
        }
        const std::uint8_t pid = r.bytes[0];
        if (!highSpeedPacket && IsHighSpeedOnlyPid(pid) && IsValid(r.bytes)) {
            char text[96];
            std::snprintf(text, sizeof text,
                          "a valid packet with PID 0x%02X, which only high speed has", pid);
            highSpeedPacket = SpeedDecision{UsbSpeed::High, text};
        }
        if (pid == usbdk::Pid::Sof && IsValid(r.bytes)) {
            // The frame number is the low 11 bits of the two bytes after the PID, the upper five
            // being the CRC. Bytes 0x34 0x12 give 0x1234, masked to 0x234.
            const std::uint16_t frame =
                static_cast<std::uint16_t>((r.bytes[1] | (r.bytes[2] << 8)) & 0x7FF);
            if (lastFrame && *lastFrame == frame) {
                ++sofRepeats;
            }
            // Only SOFs with the same or the next frame number (2047 is followed by 0) give a gap,
            // so a stretch with lost SOFs does not distort the median.
            if (r.hasTimestamp && lastSofNs && r.timestampNs > *lastSofNs && lastFrame &&
                (frame == *lastFrame || frame == ((*lastFrame + 1) & 0x7FF))) {
                sofGaps.push_back(r.timestampNs - *lastSofNs);
            }
            lastFrame = frame;
            // An SOF without a time clears the previous one, so that no gap is measured across it.
            lastSofNs = r.hasTimestamp ? std::optional<std::uint64_t>(r.timestampNs) : std::nullopt;
        }
    }

    CaptureSurvey survey;
    survey.packetsLookedAt = packets.size();

    // The timestamps first: the SOF spacing counts only where they are good.
    const bool coarse = coarsest > FinestGoodResolution * 1.0000001;
    std::optional<double> medianGap;
    if (!sofGaps.empty()) {
        // Partial sorting is enough for the median; with an even count the upper middle is taken,
        // for example the third smallest of four.
        std::nth_element(sofGaps.begin(), sofGaps.begin() + sofGaps.size() / 2, sofGaps.end());
        medianGap = static_cast<double>(sofGaps[sofGaps.size() / 2]);
    }

    // The speed, in the order the header gives.
    SpeedDecision& speed = survey.speed;
    // The first matching branch wins, so the order is the ranking of the evidence. A median
    // outside both ranges, say 500 us, falls through to the keep-alive events and then to the
    // default.
    if (speedOverride) {
        speed = {*speedOverride, std::string(SpeedName(*speedOverride)) + " speed as asked"};
    } else if (linkSpeed) {
        speed = *linkSpeed;
    } else if (eventSpeed) {
        speed = *eventSpeed;
    } else if (highSpeedPacket) {
        speed = *highSpeedPacket;
    } else if (sofRepeats >= SofRepeatsForHighSpeed) {
        speed = {UsbSpeed::High, "SOFs repeat their frame number (" + std::to_string(sofRepeats) +
                                     " times), as only high speed does"};
    } else if (!coarse && medianGap && *medianGap >= 100e3 && *medianGap <= 150e3) {
        speed = {UsbSpeed::High,
                 Format("SOFs come every %.0f us (median), as at high speed", *medianGap / 1e3)};
    } else if (!coarse && medianGap && *medianGap >= 0.9e6 && *medianGap <= 1.1e6) {
        speed = {UsbSpeed::Full,
                 Format("SOFs come every %.2f ms (median), as at full speed", *medianGap / 1e6)};
    } else if (keepAlive) {
        speed = {UsbSpeed::Low, "the file has low-speed keep-alive events"};
    } else {
        speed = {UsbSpeed::Full, "nothing in the file tells the speed: full speed assumed"};
    }
    // Must be false only for the default branch. The SOF branches are recognised by their reason
    // text, so those texts have to keep starting with "SOFs".
    const bool speedKnown = speedOverride || linkSpeed || eventSpeed || highSpeedPacket ||
                            speed.reason.starts_with("SOFs") || keepAlive;

    // Packets that start before the previous one can have ended on the wire.
    const UsbSpeed wireSpeed = speedKnown ? speed.speed : UsbSpeed::High;
    std::uint64_t overlaps = 0;
    for (std::size_t i = 1; i < packets.size(); ++i) {
        const double gap =
            static_cast<double>(packets[i].ns) - static_cast<double>(packets[i - 1].ns);
        overlaps += gap < WireNs(packets[i - 1].length, wireSpeed);
    }
    // The share is taken over neighbouring pairs, one fewer than the packets; the size test keeps
    // the unsigned count from wrapping on an empty list.
    const double share =
        packets.size() > 1 ? static_cast<double>(overlaps) / static_cast<double>(packets.size() - 1)
                           : 0.0;
    TimestampVerdict& verdict = survey.timestamps;
    std::vector<std::string> reasons;
    if (coarse) {
        reasons.push_back(coarsest >= 1e-6
                              ? Format("timestamps come in steps of %.0f us", coarsest * 1e6)
                              : Format("timestamps come in steps of %.0f ns", coarsest * 1e9));
    }
    // Both limits must be met: 10 overlaps among 201 packets are exactly 5% and count, while 9
    // overlaps among 20 packets do not.
    if (overlaps >= OverlapMinimum && share >= OverlapShare) {
        reasons.push_back(Format("%.0f%% of the packets start before the one before them has "
                                 "ended on the wire",
                                 share * 100));
    }
    verdict.approximate = !reasons.empty();
    for (const std::string& reason : reasons) {
        if (!verdict.reason.empty()) {
            verdict.reason += "; ";
        }
        verdict.reason += reason;
    }
    return survey;
}

} // namespace capture
