#pragma once

// Encodes bus items into the Meridian B6 capture stream, exactly as MeridianB6StreamDecoder
// reads it: 32-bit little-endian words framed by the marker 0xEC5810CE (data words equal to it
// doubled), headers with the type, flags and low 16 bits of the 60 MHz tick value, time-wrap
// records for every 65 536 ticks, the valid-byte count of each record's last word in the next
// record's header, event records (resets dated 2 us and suspends 3 ms late), overflow and end
// of data. Used by the simulated Meridian B6 unit, incrementally.

#include <cstdint>
#include <vector>

#include "sim/BusItem.h"

class MeridianB6StreamEncoder {
public:
    static constexpr std::uint32_t TicksPerSecond = 60000000;
    static constexpr std::uint32_t MarkerWord = 0xEC5810CE;

    // False only for SameHostController, which this unit does not report itself (the host
    // recognises its own probe packet instead). Encode skips it.
    static bool Carries(const BusItem& item);

    void Encode(const BusItem& item, std::vector<std::uint8_t>& out);
    // Appends a record the decoder ignores; its header tells the length of the last record.
    void Finish(std::vector<std::uint8_t>& out);

    static std::vector<std::uint8_t> EncodeAll(const BusTimeline& timeline);

private:
    void Record(std::uint8_t type, std::uint8_t flags, std::uint64_t tick, const std::uint8_t* data,
                std::uint32_t length, std::vector<std::uint8_t>& out);

    std::uint64_t high_ = 0;          // the decoder's TickCounter: wraps seen so far
    std::uint32_t lastWordValid_ = 0; // valid bytes in the last word of the previous record
};
