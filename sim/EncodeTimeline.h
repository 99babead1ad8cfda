#pragma once

// Encodes a whole timeline with a fresh stream encoder (KestrelA1StreamEncoder,
// MeridianB2StreamEncoder, MeridianB6StreamEncoder): every item in order, then the encoder's
// closing record. Backs each encoder's EncodeAll.

#include <cstdint>
#include <vector>

#include "sim/BusItem.h"

template <class Encoder>
std::vector<std::uint8_t> EncodeTimeline(const BusTimeline& timeline) {
    Encoder encoder;
    std::vector<std::uint8_t> out;
    for (const auto& item : timeline) {
        encoder.Encode(item, out);
    }
    encoder.Finish(out);
    return out;
}
