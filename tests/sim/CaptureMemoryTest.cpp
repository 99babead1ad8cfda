// The unit's capture memory: first in, first out, and reads that take whole transfer units
// (single bytes, or the 32-bit words of the USB Meridian B6 stream).

#include "sim/CaptureMemory.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

// Checks that sim::CaptureMemory hands bytes out in order and only in whole transfer units. A
// table of cases, each on a fresh memory, covers single takes; a second test splits one word over
// two appends. A take yields the smaller of the stored and asked amounts, rounded down to whole
// units: 9 stored and 7 asked with unit 4 give 4.
struct TakeCase {
    std::uint32_t unit;
    std::size_t stored;
    std::uint32_t asked;
    std::uint32_t taken;
};

TEST(CaptureMemory, ReadsTakeWholeTransferUnitsInOrder) {
    const TakeCase cases[] = {
        {1, 10, 4096, 10}, {1, 5000, 4096, 4096}, {1, 10, 3, 3},         {4, 10, 4096, 8},
        {4, 12, 4096, 12}, {4, 5000, 4095, 4092}, {4, 5000, 4096, 4096}, {4, 3, 4096, 0},
        {4, 16, 2, 0},     {4, 9, 7, 4},
    };
    for (const auto& c : cases) {
        sim::CaptureMemory memory(1 << 20, c.unit);
        std::vector<std::uint8_t> bytes(c.stored);
        std::iota(bytes.begin(), bytes.end(), std::uint8_t{1});
        memory.Append(bytes.data(), bytes.size());
        // The extra zero byte keeps out[taken] inside the vector even when the whole request is
        // filled, as with 3 asked and 3 taken.
        std::vector<std::uint8_t> out(c.asked + 1, 0);
        const std::uint32_t taken = memory.Take(out.data(), c.asked);
        EXPECT_EQ(taken, c.taken) << c.unit << " " << c.stored << " " << c.asked;
        EXPECT_EQ(memory.Size(), c.stored - taken);
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + taken, bytes.begin()));
        EXPECT_EQ(out[taken], 0); // nothing written past what was taken
    }
}

TEST(CaptureMemory, ATailShorterThanAWordWaitsForTheRestOfIt) {
    sim::CaptureMemory memory(1 << 20, 4);
    const std::uint8_t first[] = {1, 2, 3, 4, 5, 6};
    memory.Append(first, sizeof first);
    EXPECT_EQ(memory.Readable(), 4u);
    std::uint8_t out[16] = {};
    ASSERT_EQ(memory.Take(out, 16), 4u);
    // Bytes 5 and 6 are still stored but make no whole word.
    EXPECT_EQ(memory.Readable(), 0u);
    const std::uint8_t second[] = {7, 8};
    memory.Append(second, sizeof second);
    ASSERT_EQ(memory.Take(out, 16), 4u);
    EXPECT_EQ(out[0], 5);
    EXPECT_EQ(out[3], 8);
    EXPECT_TRUE(memory.Empty());
}

} // namespace
