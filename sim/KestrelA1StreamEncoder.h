#pragma once

// Encodes bus items into the Kestrel A1 capture stream, exactly as KestrelA1StreamDecoder reads
// it: escape-framed records with 8- or 16-bit deltas of 48 MHz ticks, 0xC0 wrap records for
// longer gaps, PID codes (the full PID byte where the code cannot rebuild it), event records
// dated 2 us late where the unit reports them late, and the 0xCB and 0xFF records. Used by the
// simulated Kestrel unit, incrementally: items in time order, bytes appended as they come.

#include <cstdint>
#include <vector>

#include "sim/BusItem.h"

class KestrelA1StreamEncoder {
public:
    static constexpr std::uint32_t TicksPerSecond = 48000000;

    // False for what a full- and low-speed unit does not report: high-speed packets, the
    // high-speed handshake, single-ended ones, an end of capture. Encode skips those.
    static bool Carries(const BusItem& item);

    // Appends the records of one item; items come in time order.
    void Encode(const BusItem& item, std::vector<std::uint8_t>& out);
    // Appends a record the decoder ignores, so that it handles the last real record.
    void Finish(std::vector<std::uint8_t>& out);

    static std::vector<std::uint8_t> EncodeAll(const BusTimeline& timeline);

private:
    void Record(std::uint8_t header, std::uint64_t tick, const std::uint8_t* body,
                std::uint32_t length, std::vector<std::uint8_t>& out);

    std::uint64_t lastTick_ = 0;
};
