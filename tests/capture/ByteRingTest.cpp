#include "capture/ByteRing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <random>
#include <vector>

namespace {

using capture::ByteRing;

// The byte at stream position p: every position has its own value, so a byte read from the
// wrong place (another chunk, a stale piece) shows.
std::uint8_t ByteAt(std::uint64_t p) {
    return static_cast<std::uint8_t>((p * 2654435761u) >> 13);
}

std::vector<std::uint8_t> Stream(std::uint64_t from, std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = ByteAt(from + i);
    }
    return bytes;
}

struct RingCase {
    std::size_t bytes;
    std::size_t maxRecord;
    unsigned seed;
};

class ByteRingModel : public ::testing::TestWithParam<RingCase> {};

// Records of random sizes go in, in place or copied, and come out in runs and reads of random
// sizes, with random amounts released, many times round the block; the ring never grants more
// than its capacity and every byte read is the one appended at that position, also for records
// cut by the end of the block.
TEST_P(ByteRingModel, BytesComeOutAsTheyWentIn) {
    const RingCase c = GetParam();
    ByteRing ring(c.bytes);
    ASSERT_GE(ring.Capacity(), c.bytes);
    std::mt19937 random(c.seed);
    std::uint64_t appended = 0;
    std::uint64_t read = 0;     // consumer: bytes checked
    std::uint64_t released = 0; // consumer: bytes given back
    std::uint64_t cutRecords = 0;
    for (int step = 0; step < 20000; ++step) {
        if (random() % 2 == 0) {
            const std::size_t size = 1 + random() % c.maxRecord;
            // Free answers from the released position seen last unless that leaves too little.
            const std::size_t free = ring.Free(size);
            const std::size_t room = ring.Capacity() - (appended - released);
            ASSERT_LE(free, room);
            ASSERT_EQ(free >= size, room >= size);
            if (free < size) {
                continue;
            }
            const auto bytes = Stream(appended, size);
            if (std::uint8_t* at = random() % 2 == 0 ? ring.Contiguous(size) : nullptr) {
                std::memcpy(at, bytes.data(), size);
                ring.Advance(size);
            } else {
                cutRecords += (appended % ring.Capacity()) + size > ring.Capacity();
                ring.Append(bytes.data(), size);
            }
            appended += size;
            if (random() % 3 != 0) {
                ring.Commit();
            }
        } else {
            const std::uint64_t committed = ring.Committed();
            ASSERT_LE(committed, appended);
            if (read < committed) {
                if (random() % 2 == 0) {
                    const auto run = ring.Readable(read, committed);
                    ASSERT_GT(run.size(), 0u);
                    ASSERT_EQ(std::vector<std::uint8_t>(run.begin(), run.end()),
                              Stream(read, run.size()))
                        << "run at " << read;
                    read += run.size();
                } else {
                    const std::size_t size =
                        1 + static_cast<std::size_t>(random() % (committed - read));
                    std::vector<std::uint8_t> out(size);
                    ring.Read(read, out.data(), size);
                    ASSERT_EQ(out, Stream(read, size)) << "read at " << read;
                    read += size;
                }
            }
            if (read > released && random() % 2 == 0) {
                released += 1 + random() % (read - released);
                ring.Release(released);
            }
        }
    }
    EXPECT_GT(appended, 4 * ring.Capacity()); // the storage was gone round several times
    EXPECT_GT(cutRecords, 0u);
}

INSTANTIATE_TEST_SUITE_P(Rings, ByteRingModel,
                         ::testing::Values(RingCase{4096, 300, 1}, RingCase{5000, 1500, 2},
                                           RingCase{65536, 3000, 3}, RingCase{256 * 1024, 70000, 4},
                                           RingCase{1 << 20, 100000, 5}));

// The ring filled to its capacity exactly, emptied, and filled again: nothing is lost at the
// limit, and the room comes back only as the consumer releases it.
TEST(ByteRing, FillsToItsCapacityAndRefillsAfterRelease) {
    ByteRing ring(256 * 1024);
    const std::size_t capacity = ring.Capacity();
    std::uint64_t appended = 0;
    for (int round = 0; round < 3; ++round) {
        while (ring.Free(1000) >= 1000) {
            ring.Append(Stream(appended, 1000).data(), 1000);
            appended += 1000;
        }
        const std::size_t last = ring.Free(1);
        ring.Append(Stream(appended, last).data(), last);
        appended += last;
        ring.Commit();
        ASSERT_EQ(ring.Free(1), 0u);
        const std::uint64_t from = appended - capacity;
        std::vector<std::uint8_t> out(capacity);
        ring.Read(from, out.data(), capacity);
        ASSERT_EQ(out, Stream(from, capacity)) << "round " << round;
        ring.Release(from + 1000);
        EXPECT_EQ(ring.Free(1001), 1000u);
        ring.Release(appended);
        EXPECT_EQ(ring.Free(capacity), capacity);
    }
}

} // namespace
