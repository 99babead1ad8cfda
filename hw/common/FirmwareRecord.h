#pragma once

#include <cstddef>
#include <cstdint>

// One load record of a stored firmware image: a 16-bit little-endian target address in
// the controller's memory, then the 64 bytes to write there. Records are stored back to
// back, RecordSize bytes each.
struct FirmwareRecord {
    static constexpr std::size_t RecordSize = 66;
    static constexpr std::size_t DataSize = 64;

    std::uint16_t address = 0;
    const std::uint8_t* data = nullptr; // DataSize bytes inside the stored image

    // The record with the given index of a stored image.
    static FirmwareRecord At(const std::uint8_t* records, std::size_t index) {
        const std::uint8_t* record = records + index * RecordSize;
        return {static_cast<std::uint16_t>(record[0] | (record[1] << 8)), record + 2};
    }
};
