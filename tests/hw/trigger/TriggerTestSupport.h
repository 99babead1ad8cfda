// Helpers shared by the trigger tests: the default record as bytes and the bytes of a record.
#pragma once

#include "hw/trigger/TriggerConfiguration.h"

#include <cstdint>
#include <cstring>
#include <vector>

inline std::vector<std::uint8_t> BytesOf(const TriggerConfiguration& record) {
    std::vector<std::uint8_t> bytes(sizeof record);
    std::memcpy(bytes.data(), &record, sizeof record);
    return bytes;
}

// 19 bytes 0x00, one byte 0x04, 8 bytes 0x00, 8 bytes 0xFF, 55 bytes 0x00.
inline std::vector<std::uint8_t> DefaultBytes() {
    std::vector<std::uint8_t> bytes(19, 0x00);
    bytes.push_back(0x04);
    bytes.insert(bytes.end(), 8, 0x00);
    bytes.insert(bytes.end(), 8, 0xFF);
    bytes.insert(bytes.end(), 55, 0x00);
    return bytes;
}

struct ByteAt {
    std::size_t offset;
    std::uint8_t value;
};

// The default bytes with the given bytes replaced.
inline std::vector<std::uint8_t> DefaultBytesWith(std::initializer_list<ByteAt> changes) {
    std::vector<std::uint8_t> bytes = DefaultBytes();
    for (const ByteAt& change : changes) {
        bytes.at(change.offset) = change.value;
    }
    return bytes;
}
