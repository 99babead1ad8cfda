// The 91-byte hardware trigger record of the USB Meridian B2 and B6 units. It is edited in
// memory and sent to the unit byte for byte, so every field is a byte array at a fixed offset;
// multi-byte fields are little-endian (read and written with ReadWord/WriteWord).
#pragma once

#include <cstddef>
#include <cstdint>

struct TriggerConfiguration {
    std::uint8_t packetErrors;             // 0: bit 0 PID error, bit 1 low level error
    std::uint8_t frameCriteria[2];         // 1: frame number, operator, CRC match
    std::uint8_t splitFields;              // 3: split type, S, E, CRC match (2 bits each)
    std::uint8_t splitHubAddress;          // 4
    std::uint8_t splitHubPort;             // 5
    std::uint8_t splitOperators;           // 6: hub address bits 0-2, hub port bits 3-5
    std::uint8_t splitEndpointType;        // 7: one bit match per endpoint type bit
    std::uint8_t tokenPids;                // 8: IN, OUT, SETUP, PING
    std::uint8_t tokenDeviceAddress;       // 9
    std::uint8_t tokenEndpoint;            // 10: endpoint number bits 0-3, CRC match bits 4-5
    std::uint8_t tokenOperators;           // 11: address bits 0-2, endpoint bits 3-5
    std::uint8_t dataPids;                 // 12: DATA0, DATA1, DATA2, MDATA, bit 4 pattern on
    std::uint8_t dataSize[2];              // 13: data size, operator, CRC match
    std::uint8_t handshakePids;            // 15: ACK, NAK, STALL, NYET, ERR
    std::uint8_t busConditions[2];         // 16
    std::uint8_t inputTrigger;             // 18: rising, falling, single shot
    std::uint8_t triggerConnector;         // 19: output enable, toggle mode, active high
    std::uint8_t eventActions[8];          // 20: one action set per event group
    std::uint8_t sequenceWords[4][2];      // 28: four event nibbles, 1st in bits 0-3
    std::uint8_t sequencerMasks[4][2];     // 36
    std::uint8_t sequencerActions[4];      // 44
    std::uint8_t counterMatchValues[2][2]; // 48
    std::uint8_t counterMasks[2][2];       // 52
    std::uint8_t counterActions[2];        // 56
    std::uint8_t recording;                // 58: bit 0 initially disabled
    std::uint8_t patternValues[16];        // 59: always stored AND-ed with the mask
    std::uint8_t patternMasks[16];         // 75
};

inline constexpr std::size_t kTriggerConfigurationSize = 91;

static_assert(sizeof(TriggerConfiguration) == kTriggerConfigurationSize);
static_assert(offsetof(TriggerConfiguration, frameCriteria) == 1);
static_assert(offsetof(TriggerConfiguration, splitFields) == 3);
static_assert(offsetof(TriggerConfiguration, splitHubAddress) == 4);
static_assert(offsetof(TriggerConfiguration, splitHubPort) == 5);
static_assert(offsetof(TriggerConfiguration, splitOperators) == 6);
static_assert(offsetof(TriggerConfiguration, splitEndpointType) == 7);
static_assert(offsetof(TriggerConfiguration, tokenPids) == 8);
static_assert(offsetof(TriggerConfiguration, tokenDeviceAddress) == 9);
static_assert(offsetof(TriggerConfiguration, tokenEndpoint) == 10);
static_assert(offsetof(TriggerConfiguration, tokenOperators) == 11);
static_assert(offsetof(TriggerConfiguration, dataPids) == 12);
static_assert(offsetof(TriggerConfiguration, dataSize) == 13);
static_assert(offsetof(TriggerConfiguration, handshakePids) == 15);
static_assert(offsetof(TriggerConfiguration, busConditions) == 16);
static_assert(offsetof(TriggerConfiguration, inputTrigger) == 18);
static_assert(offsetof(TriggerConfiguration, triggerConnector) == 19);
static_assert(offsetof(TriggerConfiguration, eventActions) == 20);
static_assert(offsetof(TriggerConfiguration, sequenceWords) == 28);
static_assert(offsetof(TriggerConfiguration, sequencerMasks) == 36);
static_assert(offsetof(TriggerConfiguration, sequencerActions) == 44);
static_assert(offsetof(TriggerConfiguration, counterMatchValues) == 48);
static_assert(offsetof(TriggerConfiguration, counterMasks) == 52);
static_assert(offsetof(TriggerConfiguration, counterActions) == 56);
static_assert(offsetof(TriggerConfiguration, recording) == 58);
static_assert(offsetof(TriggerConfiguration, patternValues) == 59);
static_assert(offsetof(TriggerConfiguration, patternMasks) == 75);

inline constexpr std::uint16_t ReadWord(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

inline constexpr void WriteWord(std::uint8_t* bytes, std::uint16_t word) {
    bytes[0] = static_cast<std::uint8_t>(word & 0xFF);
    bytes[1] = static_cast<std::uint8_t>(word >> 8);
}

// The record with no trigger criteria and no actions: all zero except the active-high output
// polarity (offset 19 bit 2) and the four sequence words, whose events are all None (0xFFFF).
constexpr TriggerConfiguration DefaultTriggerConfiguration() {
    TriggerConfiguration record{};
    record.triggerConnector = 0x04;
    for (auto& word : record.sequenceWords) {
        WriteWord(word, 0xFFFF);
    }
    return record;
}

// Sets all 91 bytes of `record` to the defaults.
void ResetTriggerConfiguration(TriggerConfiguration& record);

// The process-wide trigger record consulted at recording start; it holds the defaults.
extern TriggerConfiguration CurrentTriggerConfiguration;
