// Completed reads are decoded in the order they were posted, whatever order they complete in,
// across the wrap of the buffer ring and through re-posting; a decoder that ends the
// recording stops the decoding at once.

#include "hw/meridian/TransferReorder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <vector>

namespace {

// Drives a TransferReorder like the acquisition loop does: `readCount` buffers, posted in
// index order, each re-posted right after its completion; every post carries the next number
// as its single payload byte pair. `completionOrder` picks, at each step, which of the pending
// reads completes (its position in posting order among the pending ones).
std::vector<std::uint32_t> DecodeOrder(std::uint32_t readCount, const std::vector<unsigned>& picks,
                                       std::size_t stopAfter = SIZE_MAX) {
    TransferReorder reorder;
    reorder.Reset(readCount);
    struct Pending {
        std::uint32_t buffer;
        std::uint32_t number;
    };
    std::deque<Pending> pending;
    std::uint32_t nextNumber = 0;
    for (std::uint32_t i = 0; i < readCount; ++i) {
        pending.push_back({i, nextNumber++});
    }
    std::vector<std::uint32_t> decoded;
    for (const unsigned pick : picks) {
        const Pending done = pending.at(pick);
        pending.erase(pending.begin() + pick);
        const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(done.number),
                                       static_cast<std::uint8_t>(done.number >> 8),
                                       static_cast<std::uint8_t>(done.number >> 16),
                                       static_cast<std::uint8_t>(done.number >> 24)};
        const bool go = reorder.Complete(
            done.buffer, bytes, 4, [&](const std::uint8_t* data, std::uint32_t count) {
                EXPECT_EQ(count, 4u);
                decoded.push_back(data[0] | (data[1] << 8) | (data[2] << 16) | (data[3] << 24));
                return decoded.size() < stopAfter;
            });
        if (!go) {
            break;
        }
        pending.push_back({done.buffer, nextNumber++});
    }
    return decoded;
}

std::vector<std::uint32_t> Iota(std::uint32_t count) {
    std::vector<std::uint32_t> values(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        values[i] = i;
    }
    return values;
}

TEST(TransferReorderTest, DecodesInPostingOrder) {
    const struct {
        const char* name;
        std::uint32_t readCount;
        std::vector<unsigned> picks;
        std::vector<std::uint32_t> decoded;
    } cases[] = {
        {"in order", 4, {0, 0, 0, 0, 0, 0}, Iota(6)},
        {"0 2 1 3", 4, {0, 1, 0, 0}, Iota(4)},
        // Two reads overtake the expected one before it arrives.
        {"0 3 2 1 4", 4, {0, 2, 1, 0, 0}, Iota(5)},
        // The last read of the ring overtakes all others; the ring wraps meanwhile.
        {"3 first", 4, {3, 0, 0, 0, 0, 0, 0}, Iota(7)},
        // The expected read never completes: nothing after it is decoded yet.
        {"held back", 4, {1, 1, 1, 1, 1}, {}},
        {"one buffer", 1, {0, 0, 0}, Iota(3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeOrder(c.readCount, c.picks), c.decoded);
    }
}

TEST(TransferReorderTest, DecoderEndingTheRecordingStopsTheDecodingOfKeptTransfers) {
    // 1 and 2 are kept; 0 completes and the decoder ends at 1: 2 is not decoded.
    EXPECT_EQ(DecodeOrder(4, {1, 1, 0}, 2), (std::vector<std::uint32_t>{0, 1}));
}

TEST(TransferReorderTest, ResetForgetsKeptTransfersAndOutOfRangeIndicesAreIgnored) {
    TransferReorder reorder;
    reorder.Reset(4);
    const std::uint8_t byte = 7;
    std::vector<std::uint8_t> decoded;
    const auto decode = [&](const std::uint8_t* data, std::uint32_t count) {
        decoded.insert(decoded.end(), data, data + count);
        return true;
    };
    EXPECT_TRUE(reorder.Complete(2, &byte, 1, decode));
    EXPECT_TRUE(reorder.Complete(4096, &byte, 1, decode));
    EXPECT_EQ(reorder.KeptCount(), 1u);
    reorder.Reset(4);
    EXPECT_EQ(reorder.KeptCount(), 0u);
    EXPECT_TRUE(reorder.Complete(0, &byte, 1, decode));
    EXPECT_EQ(decoded, std::vector<std::uint8_t>{7});
}

} // namespace
