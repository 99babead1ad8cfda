#pragma once

// Writes records of the escape-framed capture streams (Kestrel A1, Meridian B2): 0xEC then the
// header starts a record, a data byte 0xEC goes out doubled, and the header is followed by an
// 8-bit time delta or, with the header's wide-delta bit, a 16-bit little-endian one. Used by
// the two families' stream encoders, which choose headers, bits and how to carry longer gaps.

#include <cstdint>
#include <vector>

class EscapeRecordWriter {
public:
    static constexpr std::uint8_t Escape = 0xEC;

    // Appends a data byte, doubled where it equals the escape.
    static void Put(std::uint8_t b, std::vector<std::uint8_t>& out);
    // Appends the start of a record; the caller never gives 0xEC as a header.
    static void Begin(std::uint8_t header, std::vector<std::uint8_t>& out);
    // Appends a whole record: header, delta (gap at most 0xFFFF; above 0xFF the header gets
    // wideDeltaBit and the delta takes two bytes) and body.
    static void Record(std::uint8_t header, std::uint8_t wideDeltaBit, std::uint32_t gap,
                       const std::uint8_t* body, std::uint32_t length,
                       std::vector<std::uint8_t>& out);
};
