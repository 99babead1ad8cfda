/*
 * Turns the text form of a device filter into its fields and back. Parse cuts the text at the
 * first point and has Number check each part; it writes an error text only when it fails.
 */
#include "decomposer/DeviceFilter.h"

namespace {

constexpr unsigned MaximumAddress = 127;
constexpr unsigned MaximumEndpoint = 15;

// Plain decimal digits, at most `maximum`.
std::optional<unsigned> Number(std::string_view text, unsigned maximum) {
    // Three digits keep the value at 999 or less, so the sum cannot overflow. Leading zeros pass
    // within that length: "007" is 7, "0007" is refused.
    if (text.empty() || text.size() > 3) {
        return std::nullopt;
    }
    unsigned value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > maximum) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<DeviceFilter> DeviceFilter::Parse(std::string_view text, std::string* error) {
    const auto fail = [&](const char* why) -> std::optional<DeviceFilter> {
        if (error != nullptr) {
            *error = why;
        }
        return std::nullopt;
    };
    const auto point = text.find('.');
    // Without a point, npos makes substr take the whole text.
    const auto address = Number(text.substr(0, point), MaximumAddress);
    if (!address) {
        return fail("the device address must be a number from 0 to 127");
    }
    DeviceFilter filter;
    filter.address = static_cast<std::uint8_t>(*address);
    if (point != std::string_view::npos) {
        // "3." leaves an empty part and "3.1.2" leaves "1.2"; Number refuses both.
        const auto endpoint = Number(text.substr(point + 1), MaximumEndpoint);
        if (!endpoint) {
            return fail("the endpoint after the point must be a number from 0 to 15");
        }
        filter.endpoint = static_cast<std::uint8_t>(*endpoint);
    }
    return filter;
}

std::string DeviceFilter::ToString() const {
    std::string text = std::to_string(address);
    if (endpoint) {
        // Appended in two steps: g++ 12 warns falsely (-Wrestrict) on "." + std::to_string().
        text.push_back('.');
        text.append(std::to_string(*endpoint));
    }
    return text;
}
