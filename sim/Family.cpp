/*
 * Keeps one constant table of per-family facts and looks it up both ways: by enumerator for the
 * traits, by option name for the enumerator.
 */
#include "sim/Family.h"

#include <array>

namespace sim {

namespace {

// Meant for the literals below: the parse result is dereferenced at once, so a text must be a
// well-formed GUID.
usbdk::Guid Parse(const wchar_t* text) {
    return *usbdk::Guid::Parse(text);
}

// Row order must match the Family enumerators, because TraitsOf uses the enumerator as the index
// and FamilyFromName casts the index back.
const std::array<FamilyTraits, 3>& AllTraits() {
    static const std::array<FamilyTraits, 3> traits = {
        FamilyTraits{"kestrel-a1", Parse(L"{02FB534A-DD27-4D82-9B40-BDF67EDE8D7E}"),
                     L"USB Kestrel A1", 0xA100, 0x07D000000001000AULL, 4ULL << 20, 1, false},
        FamilyTraits{"meridian-b2", Parse(L"{E26EAD4A-9428-4AB9-8203-F75A0B2DD358}"),
                     L"USB Meridian B2", 0xB200, 0x0640000000020000ULL, 16777208ULL, 1, false},
        // The B6 stream is made of 32-bit words, and the unit sends whole words only.
        FamilyTraits{"meridian-b6", Parse(L"{E5ADBABA-C976-4A6A-9CB0-C5D6FE36A423}"),
                     L"USB Meridian B6", 0xB600, 0x0640000000020006ULL, 1ULL << 30, 4, true},
    };
    return traits;
}

} // namespace

const FamilyTraits& TraitsOf(Family family) {
    return AllTraits()[static_cast<int>(family)];
}

// The match is exact and case-sensitive; an unknown or empty name gives nullopt.
std::optional<Family> FamilyFromName(std::string_view name) {
    for (std::size_t i = 0; i < AllTraits().size(); ++i) {
        if (name == AllTraits()[i].optionName) {
            return static_cast<Family>(i);
        }
    }
    return std::nullopt;
}

} // namespace sim
