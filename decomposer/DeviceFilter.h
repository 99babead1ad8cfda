#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// One device (and optionally one of its endpoints) to single out in the frame picture, written
// ADDRESS or ADDRESS.ENDPOINT in plain decimal digits: address 0-127, endpoint 0-15.
struct DeviceFilter {
    std::uint8_t address = 0;
    std::optional<std::uint8_t> endpoint;

    // The filter of a text such as "3" or "3.1"; nullopt with `error` set when the text is not
    // one (signs, blanks, other bases, out-of-range numbers, a missing part).
    static std::optional<DeviceFilter> Parse(std::string_view text, std::string* error = nullptr);
    // "3" or "3.1": Parse reads it back.
    std::string ToString() const;

    // Whether a transaction to or from address and endpoint is one of this filter's.
    bool Matches(std::uint8_t tokenAddress, std::uint8_t tokenEndpoint) const {
        return tokenAddress == address && (!endpoint || *endpoint == tokenEndpoint);
    }

    bool operator==(const DeviceFilter&) const = default;
};
