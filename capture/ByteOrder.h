#pragma once

// Reading the little- or big-endian integers of a capture file's records.

#include <cstdint>
#include <cstring>

namespace capture {

struct ByteOrder {
    bool swapped = false; // the file's order differs from this machine's (little-endian)

    std::uint16_t U16(const std::uint8_t* p) const {
        std::uint16_t v;
        std::memcpy(&v, p, sizeof v);
        return swapped ? __builtin_bswap16(v) : v;
    }
    std::uint32_t U32(const std::uint8_t* p) const {
        std::uint32_t v;
        std::memcpy(&v, p, sizeof v);
        return swapped ? __builtin_bswap32(v) : v;
    }
    std::uint64_t U64(const std::uint8_t* p) const {
        std::uint64_t v;
        std::memcpy(&v, p, sizeof v);
        return swapped ? __builtin_bswap64(v) : v;
    }
};

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "ByteOrder assumes a little-endian host");

} // namespace capture
