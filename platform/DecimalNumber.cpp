/*
 * Parses typed numbers strictly: the characters are checked first, then std::from_chars converts
 * them and has to use up the whole text.
 */
#include "platform/DecimalNumber.h"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace platform {

namespace {

bool AllDigits(std::string_view text) {
    // std::all_of is true for an empty range, so emptiness needs its own test.
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

std::optional<std::uint64_t> ParseDecimal(std::string_view text, std::uint64_t maximum) {
    if (!AllDigits(text)) {
        return std::nullopt;
    }
    std::uint64_t number = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    // A value beyond 64 bits shows up in ec, before `maximum` is compared.
    if (ec != std::errc() || end != text.data() + text.size() || number > maximum) {
        return std::nullopt;
    }
    return number;
}

std::optional<double> ParseDecimalFraction(std::string_view text) {
    const auto point = text.find('.');
    // Without a point, substr(0, npos) is the whole text. ".5" and "5." fail because each side
    // needs a digit, "1.2.3" because its second point lands in the fraction.
    if (!AllDigits(text.substr(0, point)) ||
        (point != std::string_view::npos && !AllDigits(text.substr(point + 1)))) {
        return std::nullopt;
    }
    double number = 0;
    const auto [end, ec] =
        std::from_chars(text.data(), text.data() + text.size(), number, std::chars_format::fixed);
    if (ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt; // too many digits to be a finite double
    }
    return number;
}

} // namespace platform
