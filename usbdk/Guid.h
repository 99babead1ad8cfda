#pragma once

// A 16-byte globally unique identifier: analyzer factory class identifiers and device
// interface classes. Two identifiers are equal when all 16 bytes are equal. The text form is
// {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX} with hexadecimal digits.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace usbdk {

struct Guid {
    std::uint32_t Data1 = 0;
    std::uint16_t Data2 = 0;
    std::uint16_t Data3 = 0;
    std::uint8_t Data4[8] = {};

    // Parses the braced text form (either letter case); nullopt for anything else.
    static std::optional<Guid> Parse(std::wstring_view text);
    // The braced text form with upper-case digits.
    std::wstring ToString() const;

    friend bool operator==(const Guid& a, const Guid& b);
};

static_assert(sizeof(Guid) == 16, "Guid must be exactly 16 bytes");

} // namespace usbdk
