/*
 * Exercises a byte buffer that keeps up to four bytes inside the object and longer contents in a
 * heap block. Copies, assignments, moves and resets are run on both sides of that limit, with
 * lengths 4 and 5 as the closest pair. Whether Data() points into the object itself tells the two
 * kinds of storage apart.
 */
#include "usbdk/PacketBytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

namespace usbdk {
namespace {

// Compares addresses only: a pointer from begin up to, but not including, begin +
// sizeof(PacketBytes) means the bytes live in the object.
bool HoldsInsideRecord(const PacketBytes& b) {
    const auto* begin = reinterpret_cast<const std::uint8_t*>(&b);
    return b.Data() >= begin && b.Data() < begin + sizeof(PacketBytes);
}

const std::uint8_t Source[] = {1, 2, 3, 4, 5, 6, 7, 8};

TEST(PacketBytesTest, UpToFourBytesInlineAboveOnTheHeap) {
    for (std::uint32_t length = 1; length <= 8; ++length) {
        const PacketBytes b(Source, length);
        ASSERT_EQ(b.Length(), length);
        EXPECT_EQ(HoldsInsideRecord(b), length <= 4) << "length " << length;
        for (std::uint32_t i = 0; i < length; ++i) {
            EXPECT_EQ(b[i], Source[i]);
        }
    }
}

TEST(PacketBytesTest, CopiesAreIndependent) {
    for (std::uint32_t length : {4u, 5u}) {
        PacketBytes original(Source, length);
        PacketBytes copy(original);
        PacketBytes assigned;
        assigned = original;
        EXPECT_NE(copy.Data(), original.Data());
        // At length 5 a shared heap block would let this write show up in copy[0] and assigned[0].
        original.Data()[0] = 99;
        EXPECT_EQ(copy[0], 1) << "length " << length;
        EXPECT_EQ(assigned[0], 1) << "length " << length;
        EXPECT_EQ(copy.Length(), length);
        EXPECT_TRUE(copy == assigned);
        EXPECT_FALSE(copy == original);
    }
}

// Assigning across the inline/heap boundary in both directions, and to itself.
TEST(PacketBytesTest, AssignBetweenSizes) {
    PacketBytes b(Source, 8);
    b = PacketBytes(Source, 2);
    EXPECT_EQ(b.Length(), 2u);
    EXPECT_TRUE(HoldsInsideRecord(b));
    // Six bytes from Source + 1 are 2 to 7, so b[5] is 7, and growing from 2 bytes takes the
    // storage out of the object.
    b.Assign(Source + 1, 6);
    EXPECT_EQ(b.Length(), 6u);
    EXPECT_FALSE(HoldsInsideRecord(b));
    EXPECT_EQ(b[5], 7);
    const PacketBytes& self = b;
    b = self;
    EXPECT_EQ(b.Length(), 6u);
    EXPECT_EQ(b[0], 2);
    // The block holds 2 to 7, so skipping one byte leaves 3 to 7. The bytes must be read before
    // the old block is freed or overwritten.
    b.Assign(b.Data() + 1, 5); // from its own block
    EXPECT_EQ(b[0], 3);
    EXPECT_EQ(b[4], 7);
}

TEST(PacketBytesTest, MoveLeavesSourceEmpty) {
    PacketBytes a(Source, 7);
    const std::uint8_t* block = a.Data();
    PacketBytes b(std::move(a));
    // Moving 7 bytes hands over the heap block itself, so the address does not change.
    EXPECT_EQ(b.Data(), block);
    EXPECT_EQ(a.Length(), 0u); // NOLINT(bugprone-use-after-move)
    a = std::move(b);
    EXPECT_EQ(a.Data(), block);
    EXPECT_EQ(a.Length(), 7u);
}

TEST(PacketBytesTest, ResetEmptiesAndFrees) {
    for (std::uint32_t length : {3u, 6u}) {
        PacketBytes b(Source, length);
        b.Reset();
        EXPECT_EQ(b.Length(), 0u);
        EXPECT_TRUE(b.IsEmpty());
    }
}

} // namespace
} // namespace usbdk
