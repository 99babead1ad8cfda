/*
 * Numbers reads in posting order and decodes them strictly by that number, whichever buffer
 * completes first. Reset must run before the first Complete, since an index beyond its read count
 * is ignored.
 */
#include "hw/meridian/TransferReorder.h"

void TransferReorder::Reset(std::uint32_t readCount) {
    postedAs_.resize(readCount);
    for (std::uint32_t i = 0; i < readCount; ++i) {
        postedAs_[i] = i;
    }
    nextPost_ = readCount;
    nextDecode_ = 0;
    early_.clear();
}

bool TransferReorder::Complete(std::uint32_t index, const std::uint8_t* bytes, std::uint32_t count,
                               const Decode& decode) {
    if (index >= postedAs_.size()) {
        return true;
    }
    const std::uint64_t number = postedAs_[index];
    // With three reads posted, buffer 1 finishing first holds number 1 while 0 is due: its data is
    // kept and its next read becomes number 3.
    postedAs_[index] = nextPost_++;
    if (number != nextDecode_) {
        // Copied because the buffer is posted again after this call.
        early_.emplace(number, std::vector<std::uint8_t>(bytes, bytes + count));
        return true;
    }
    ++nextDecode_;
    if (!decode(bytes, count)) {
        early_.clear();
        return false;
    }
    for (auto next = early_.find(nextDecode_); next != early_.end();
         next = early_.find(nextDecode_)) {
        const std::vector<std::uint8_t> kept = std::move(next->second);
        early_.erase(next);
        ++nextDecode_;
        if (!decode(kept.data(), static_cast<std::uint32_t>(kept.size()))) {
            early_.clear();
            return false;
        }
    }
    return true;
}
