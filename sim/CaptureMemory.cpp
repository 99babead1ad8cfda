/*
 * Keeps captured bytes in one vector where reads only advance an index, so the read prefix is
 * dropped later in bulk.
 */
#include "sim/CaptureMemory.h"

#include <algorithm>
#include <cstring>

namespace sim {

void CaptureMemory::Append(const std::uint8_t* data, std::size_t length) {
    if (head_ > 0 && head_ >= bytes_.size() / 2) {
        bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(head_));
        head_ = 0;
    }
    bytes_.insert(bytes_.end(), data, data + length);
}

std::uint32_t CaptureMemory::Take(std::uint8_t* out, std::uint32_t length) {
    auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(length, Readable()));
    // With 4-byte units, 10 bytes stored and 7 asked for, min(7, 8) gives 7 and this cuts it to 4.
    count -= count % unit_;
    std::memcpy(out, bytes_.data() + head_, count);
    head_ += count;
    if (head_ == bytes_.size()) {
        bytes_.clear();
        head_ = 0;
    }
    return count;
}

void CaptureMemory::Clear() {
    bytes_.clear();
    head_ = 0;
}

} // namespace sim
