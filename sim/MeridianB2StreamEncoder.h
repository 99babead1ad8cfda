#pragma once

// Encodes bus items into the Meridian B2 capture stream, exactly as MeridianB2StreamDecoder
// reads it: escape-framed records with 8- or 16-bit deltas of 60 MHz ticks (ignored event
// records carry gaps a delta cannot hold), PID codes with the EXT form for code 0, speed bits,
// event records (resets dated 2 us and suspends 3 ms late), overflow, same-host-controller and
// end-of-capture records. Used by the simulated Meridian B2 unit, incrementally.
//
// A packet whose PID byte cannot be rebuilt from its code is sent whole after a code-0 header;
// a two-byte packet of that kind whose second byte happens to hold a matching CRC5 reads back
// as an EXT token, as it would from the unit.

#include <cstdint>
#include <vector>

#include "sim/BusItem.h"

class MeridianB2StreamEncoder {
public:
    static constexpr std::uint32_t TicksPerSecond = 60000000;

    // The B2 unit reports every kind of item.
    static bool Carries(const BusItem& item);

    void Encode(const BusItem& item, std::vector<std::uint8_t>& out);
    // Appends a record the decoder ignores, so that it handles the last real record.
    void Finish(std::vector<std::uint8_t>& out);

    static std::vector<std::uint8_t> EncodeAll(const BusTimeline& timeline);

private:
    void Record(std::uint8_t header, std::uint64_t tick, const std::uint8_t* body,
                std::uint32_t length, std::vector<std::uint8_t>& out);

    std::uint64_t lastTick_ = 0;
};
