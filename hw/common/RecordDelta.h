#pragma once

// The time delta of an escape-framed capture record (Kestrel A1 and Meridian B2 streams): after
// the header byte an 8-bit delta or, where the header has its wide-delta bit, a 16-bit
// little-endian one, counted in the decoder's capture ticks. Inline: it runs once per record.

#include <cstddef>
#include <cstdint>

#include "hw/common/TickCounter.h"

// Adds the record's delta to ticks and returns how many delta bytes follow the header; a record
// too short for its delta has delta 0 and keeps its bytes.
inline std::size_t TakeRecordDelta(const std::uint8_t* record, std::size_t size,
                                   std::uint8_t wideDeltaBit, TickCounter& ticks) {
    if ((record[0] & wideDeltaBit) != 0) {
        if (size < 3) {
            return 0;
        }
        ticks.Add(record[1] | (static_cast<std::uint32_t>(record[2]) << 8));
        return 2;
    }
    if (size < 2) {
        return 0;
    }
    ticks.Add(record[1]);
    return 1;
}
