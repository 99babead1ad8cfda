#include "sim/EscapeRecordWriter.h"

void EscapeRecordWriter::Put(std::uint8_t b, std::vector<std::uint8_t>& out) {
    out.push_back(b);
    if (b == Escape) {
        out.push_back(Escape);
    }
}

void EscapeRecordWriter::Begin(std::uint8_t header, std::vector<std::uint8_t>& out) {
    out.push_back(Escape);
    out.push_back(header);
}

void EscapeRecordWriter::Record(std::uint8_t header, std::uint8_t wideDeltaBit, std::uint32_t gap,
                                const std::uint8_t* body, std::uint32_t length,
                                std::vector<std::uint8_t>& out) {
    if (gap > 0xFF) {
        Begin(static_cast<std::uint8_t>(header | wideDeltaBit), out);
        Put(static_cast<std::uint8_t>(gap), out);
        Put(static_cast<std::uint8_t>(gap >> 8), out);
    } else {
        Begin(header, out);
        Put(static_cast<std::uint8_t>(gap), out);
    }
    for (std::uint32_t i = 0; i < length; ++i) {
        Put(body[i], out);
    }
}
