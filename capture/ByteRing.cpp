/*
 * Copies bytes in and out of the ring, splitting a copy in two where it meets the end of the
 * block. Positions only grow, and masking one gives its index.
 */
#include "capture/ByteRing.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace capture {

// 5000 bytes become 8192, with mask 8191.
ByteRing::ByteRing(std::size_t bytes)
    : mask_(std::bit_ceil(std::max<std::size_t>(bytes, 4096)) - 1) {
    // Not zeroed: only bytes the producer appended are ever read.
    storage_ = std::make_unique_for_overwrite<std::uint8_t[]>(mask_ + 1);
}

std::size_t ByteRing::Free(std::size_t wanted) {
    std::size_t free = Capacity() - UsedSeen();
    if (free < wanted) {
        // Acquire pairs with the store in Release, so the consumer's reads are finished before its
        // bytes are overwritten.
        releasedSeen_ = released_.load(std::memory_order_acquire);
        free = Capacity() - UsedSeen();
    }
    return free;
}

void ByteRing::Append(const void* data, std::size_t size) {
    const std::size_t at = static_cast<std::size_t>(appended_) & mask_;
    // With capacity 4096, index 4000 and 200 bytes, 96 go to the end and 104 to the start.
    const std::size_t first = std::min(size, Capacity() - at);
    std::memcpy(storage_.get() + at, data, first);
    std::memcpy(storage_.get(), static_cast<const std::uint8_t*>(data) + first, size - first);
    appended_ += size;
}

// After a cut at the block's end, a second call from the advanced position gives the rest.
std::span<const std::uint8_t> ByteRing::Readable(std::uint64_t position, std::uint64_t end) const {
    const std::size_t at = static_cast<std::size_t>(position) & mask_;
    const std::size_t size =
        std::min<std::size_t>(static_cast<std::size_t>(end - position), Capacity() - at);
    return {storage_.get() + at, size};
}

void ByteRing::Read(std::uint64_t position, void* out, std::size_t size) const {
    const std::size_t at = static_cast<std::size_t>(position) & mask_;
    const std::size_t first = std::min(size, Capacity() - at);
    std::memcpy(out, storage_.get() + at, first);
    std::memcpy(static_cast<std::uint8_t*>(out) + first, storage_.get(), size - first);
}

} // namespace capture
