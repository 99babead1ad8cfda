/*
 * Interprets the text lines that a capture carries as bus events. Trimming comes first, since the
 * code lookup compares most fixed texts whole and a trailing NUL or newline would defeat it. The
 * lookup and the duration parser then read the same text independently, and neither keeps state.
 */
#include "capture/TextEvents.h"

#include <charconv>

namespace capture {

namespace {

struct TextMeaning {
    std::string_view text;
    bool prefix; // the text starts with it (otherwise: is it)
    BusEventCode code;
};

constexpr TextMeaning Meanings[] = {
    {"Starting capture", false, BusEventCode::CaptureStartedAuto},
    {"--- Bus Reset ---", false, BusEventCode::BusReset},
    {"VBUS ON", false, BusEventCode::VbusValid},
    {"VBUS OFF", false, BusEventCode::VbusInvalid},
    {"Detected speed: High-Speed", false, BusEventCode::SpeedChangedHigh},
    {"Detected speed: Full-Speed", false, BusEventCode::SpeedChangedFull},
    {"Detected speed: Low-Speed", false, BusEventCode::SpeedChangedLow},
    {"Line state: SE0", true, BusEventCode::LineStateSe0},
    {"Line state: SE1", true, BusEventCode::Se1},
    // Both lines high is SE1, whatever the writer calls it.
    {"Line state: Undefined (DP=1 / DM=1)", true, BusEventCode::Se1},
};

// The state must end the text or be followed by a space, so "J (3 ms)" matches J but "Junk" does
// not.
bool StateIs(std::string_view text, std::string_view state) {
    constexpr std::string_view Prefix = "Line state: ";
    if (!text.starts_with(Prefix)) {
        return false;
    }
    text.remove_prefix(Prefix.size());
    return text.starts_with(state) && (text.size() == state.size() || text[state.size()] == ' ');
}

} // namespace

// The result is a view into the payload and is valid only as long as those bytes are.
std::string_view TrimTextEvent(std::span<const std::uint8_t> payload) {
    std::string_view text(reinterpret_cast<const char*>(payload.data()), payload.size());
    while (!text.empty() && (text.back() == '\0' || text.back() == '\n' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

BusEventCode CodeOfTextEvent(std::string_view text, usbdk::UsbSpeed speed) {
    for (const TextMeaning& m : Meanings) {
        if (m.prefix ? (text.starts_with(m.text) &&
                        (text.size() == m.text.size() || text[m.text.size()] == ' '))
                     : text == m.text) {
            return m.code;
        }
    }
    // J and K have opposite line levels at low speed, so the text alone is not enough; a speed of
    // NotSet counts as full speed.
    const bool low = speed == usbdk::UsbSpeed::Low || speed == usbdk::UsbSpeed::LowPre;
    if (StateIs(text, "J")) {
        return low ? BusEventCode::LowSpeedJ : BusEventCode::FullSpeedJ;
    }
    if (StateIs(text, "K")) {
        return low ? BusEventCode::LowSpeedK : BusEventCode::FullSpeedK;
    }
    return BusEventCode::None;
}

std::optional<double> DurationOfTextEvent(std::string_view text) {
    // The last parentheses hold the duration: "Line state: Undefined (DP=1 / DM=1) (5 us)" gives
    // 5e-6, and without the final pair "DP=1" fails to parse as a number.
    const std::size_t open = text.rfind('(');
    const std::size_t close = text.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
        return std::nullopt;
    }
    const std::string_view inner = text.substr(open + 1, close - open - 1);
    double value = 0;
    const auto [end, error] = std::from_chars(inner.data(), inner.data() + inner.size(), value);
    if (error != std::errc() || value < 0) {
        return std::nullopt;
    }
    // What follows the number must equal a unit including its leading space: "2.5 ms" leaves " ms"
    // and gives 0.0025, while "2.5ms" gives nullopt.
    const std::string_view unit(end, static_cast<std::size_t>(inner.data() + inner.size() - end));
    struct Unit {
        std::string_view name;
        double seconds;
    };
    static constexpr Unit Units[] = {{" ns", 1e-9}, {" us", 1e-6}, {" ms", 1e-3}, {" s", 1.0}};
    for (const Unit& u : Units) {
        if (unit == u.name) {
            return value * u.seconds;
        }
    }
    return std::nullopt;
}

} // namespace capture
