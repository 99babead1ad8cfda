/*
 * Builds escape-framed records by appending to the caller's buffer: Begin writes the raw start,
 * Put the delta bytes, and Record joins them with a body copied in runs.
 */
#include "sim/EscapeRecordWriter.h"

#include <cstring>

void EscapeRecordWriter::Put(std::uint8_t b, std::vector<std::uint8_t>& out) {
    out.push_back(b);
    if (b == Escape) {
        out.push_back(Escape);
    }
}

// The header is not doubled, since 0xEC after the escape would read as a data byte.
void EscapeRecordWriter::Begin(std::uint8_t header, std::vector<std::uint8_t>& out) {
    out.push_back(Escape);
    out.push_back(header);
}

void EscapeRecordWriter::Record(std::uint8_t header, std::uint8_t wideDeltaBit, std::uint32_t gap,
                                const std::uint8_t* body, std::uint32_t length,
                                std::vector<std::uint8_t>& out) {
    // Escaping applies to delta bytes too: a gap of 0x1EC goes out as EC EC 01.
    if (gap > 0xFF) {
        Begin(static_cast<std::uint8_t>(header | wideDeltaBit), out);
        Put(static_cast<std::uint8_t>(gap), out);
        Put(static_cast<std::uint8_t>(gap >> 8), out);
    } else {
        Begin(header, out);
        Put(static_cast<std::uint8_t>(gap), out);
    }
    // Runs without an escape byte go out in one append; each escape byte is doubled.
    const std::uint8_t* p = body;
    const std::uint8_t* const end = body + length;
    while (p < end) {
        const auto* escape = static_cast<const std::uint8_t*>(std::memchr(p, Escape, end - p));
        // The run includes the escape byte found, so body 01 EC 02 is appended as 01 EC, then the
        // extra EC, then 02.
        const std::uint8_t* stop = escape != nullptr ? escape + 1 : end;
        out.insert(out.end(), p, stop);
        if (escape == nullptr) {
            break;
        }
        out.push_back(Escape);
        p = stop;
    }
}
