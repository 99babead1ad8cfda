#pragma once

// The time delta of an escape-framed capture record (Kestrel A1 and Meridian B2 streams): after
// the header byte an 8-bit delta or, where the header has its wide-delta bit, a 16-bit
// little-endian one, counted in the decoder's capture ticks.

#include <cstddef>
#include <cstdint>
#include <vector>

class TickCounter;

// Adds the record's delta to ticks and returns how many delta bytes follow the header; a record
// too short for its delta has delta 0 and keeps its bytes.
std::size_t TakeRecordDelta(const std::vector<std::uint8_t>& record, std::uint8_t wideDeltaBit,
                            TickCounter& ticks);
