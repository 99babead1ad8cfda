#pragma once

// CaptureMemory: the unit's memory between the captured bus and the "DATAIN" reads, a
// first-in first-out byte store with the family's capacity. Reads take whole transfer units
// (one byte, or the 4-byte word of a word stream): a read never ends inside a word.

#include <cstdint>
#include <vector>

namespace sim {

class CaptureMemory {
public:
    explicit CaptureMemory(std::uint64_t capacity, std::uint32_t transferUnit = 1)
        : capacity_(capacity), unit_(transferUnit) {}

    std::uint64_t Capacity() const { return capacity_; }
    std::uint64_t Size() const { return bytes_.size() - head_; }
    bool Empty() const { return Size() == 0; }
    // What a read may take now: Size rounded down to whole transfer units.
    std::uint64_t Readable() const { return Size() - Size() % unit_; }
    // Room left, keeping `reserve` bytes back for the record that reports an overflow.
    bool Fits(std::uint64_t length, std::uint64_t reserve) const {
        return Size() + length + reserve <= capacity_;
    }

    // Appends without looking at the capacity (callers check Fits first).
    void Append(const std::uint8_t* data, std::size_t length);
    // Moves up to `length` bytes, in whole transfer units, to `out`; returns how many.
    std::uint32_t Take(std::uint8_t* out, std::uint32_t length);
    void Clear();

private:
    std::uint64_t capacity_;
    std::uint32_t unit_;
    std::vector<std::uint8_t> bytes_;
    std::size_t head_ = 0; // bytes before head_ have been read
};

} // namespace sim
