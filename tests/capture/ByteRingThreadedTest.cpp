/*
 * Streams 64 MiB through a ring made for 256 KiB, 256 times its size. Both threads compute each
 * byte from its stream position, so no second copy of the data is needed. The producer waits for
 * room, writes, then commits; the test thread reads up to the committed position and releases what
 * it has checked.
 */
#include "capture/ByteRing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace {

// The product is 64 bits wide and bits 13 to 20 of it are kept: position 0 gives 0x00, 1 gives
// 0xBB, 2 gives 0x77.
std::uint8_t ByteAt(std::uint64_t p) {
    return static_cast<std::uint8_t>((p * 2654435761u) >> 13);
}

// A producer thread appends records of random sizes as fast as the ring takes them, a
// consumer thread reads, checks and releases them in runs: every byte arrives, in order, many
// times round the block.
TEST(ByteRingThreaded, EveryByteArrivesInOrder) {
    capture::ByteRing ring(256 * 1024);
    constexpr std::uint64_t Total = 64u << 20;
    std::atomic<bool> failed{false};
    std::thread producer([&] {
        std::mt19937 random(7);
        std::vector<std::uint8_t> record;
        std::uint64_t appended = 0;
        while (appended < Total) {
            // Capping by what is left makes the last record end exactly at Total, which the final
            // check needs.
            const std::size_t size = std::min<std::uint64_t>(1 + random() % 5000, Total - appended);
            if (ring.Free(size) < size) {
                std::this_thread::yield();
                continue;
            }
            record.resize(size);
            for (std::size_t i = 0; i < size; ++i) {
                record[i] = ByteAt(appended + i);
            }
            if (std::uint8_t* at = ring.Contiguous(size)) {
                std::memcpy(at, record.data(), size);
                ring.Advance(size);
            } else {
                ring.Append(record.data(), size);
            }
            appended += size;
            ring.Commit();
        }
    });
    std::uint64_t read = 0;
    while (read < Total && !failed) {
        const std::uint64_t committed = ring.Committed();
        if (committed == read) {
            std::this_thread::yield();
            continue;
        }
        // A run may end before the committed position, so the loop asks again from where it ended.
        while (read < committed) {
            const auto run = ring.Readable(read, committed);
            for (std::size_t i = 0; i < run.size(); ++i) {
                if (run[i] != ByteAt(read + i)) {
                    ADD_FAILURE() << "byte " << read + i;
                    failed = true;
                    break;
                }
            }
            read += run.size();
            // Released only after the check, because the producer may then overwrite these bytes.
            ring.Release(read);
        }
    }
    producer.join();
    EXPECT_EQ(read, Total);
}

} // namespace
