#pragma once

// Puts the completed reads of the family-C acquisition back into the order in which they were
// posted before they are decoded. A read that completes ahead of one posted before it is
// copied and kept until every read posted before it has been decoded; reads in order are
// decoded in place. Any depth of overtaking is handled, up to one copy per posted read.
// Used by the acquisition thread alone.

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

class TransferReorder {
public:
    // Decodes one transfer; false ends the recording.
    using Decode = std::function<bool(const std::uint8_t* bytes, std::uint32_t count)>;

    // Starts over with reads 0 ... readCount - 1 posted in index order.
    void Reset(std::uint32_t readCount);

    // The read of buffer `index` completed with `count` bytes and is posted again right after
    // this call. Decodes, in posting order, every transfer that is now due. Returns false as
    // soon as `decode` does (what is kept is then dropped).
    bool Complete(std::uint32_t index, const std::uint8_t* bytes, std::uint32_t count,
                  const Decode& decode);

    // Transfers kept because they completed early.
    std::size_t KeptCount() const { return early_.size(); }

private:
    // The posting number of the read pending on each buffer.
    std::vector<std::uint64_t> postedAs_;
    std::uint64_t nextPost_ = 0;
    std::uint64_t nextDecode_ = 0;
    std::map<std::uint64_t, std::vector<std::uint8_t>> early_;
};
