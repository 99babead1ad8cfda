/*
 * Prepares a record for sending by reversing the sequence words in a copy, so the caller's record
 * keeps the nibble order the binders read.
 */
#include "hw/trigger/TriggerEncoding.h"

#include <algorithm>
#include <cstring>

// For 0xFF21 the highest used nibble is 1, so the result is 0xFF12; 0xFFFF stays as it is. A None
// below the highest used nibble is moved like any event.
std::uint16_t ReverseSequenceOrder(std::uint16_t word) {
    int highest = 3;
    while (highest > 0 && ((word >> (4 * highest)) & 0xF) == 0xF) {
        --highest;
    }
    std::uint16_t result = word;
    for (int position = 0; position <= highest; ++position) {
        const unsigned nibble = (word >> (4 * (highest - position))) & 0xF;
        result = static_cast<std::uint16_t>((result & ~(0xFu << (4 * position))) |
                                            (nibble << (4 * position)));
    }
    return result;
}

std::vector<std::uint8_t> EncodeTriggerConfiguration(const TriggerConfiguration& record) {
    TriggerConfiguration payload = record;
    for (auto& word : payload.sequenceWords) {
        WriteWord(word, ReverseSequenceOrder(ReadWord(word)));
    }
    std::vector<std::uint8_t> bytes(sizeof payload);
    std::memcpy(bytes.data(), &payload, sizeof payload);
    return bytes;
}

// Looks at actions only: a record with criteria but no action gives false.
bool IsTriggerInUse(const TriggerConfiguration& record) {
    const auto nonzero = [](std::uint8_t actions) { return actions != 0; };
    return std::ranges::any_of(record.eventActions, nonzero) ||
           std::ranges::any_of(record.counterActions, nonzero) ||
           std::ranges::any_of(record.sequencerActions, nonzero);
}
