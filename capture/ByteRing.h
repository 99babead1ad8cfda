#pragma once

// A bounded single-producer, single-consumer queue of bytes: one preallocated block of a
// power-of-two size used as a ring. The capture writer's recording thread appends whole
// records without allocating and without waiting; its writer thread takes the bytes out in
// large runs for the disk. Positions count bytes since the start and never wrap.
//
// Thread use: Free, Append and Commit on the producer thread only; Committed, Readable, Read
// and Release on the consumer thread only. The producer's and the consumer's positions are the
// only state the two share (atomics, each written by one side).

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace capture {

class ByteRing {
public:
    // Capacity: `bytes` rounded up to a power of two, at least 4096.
    explicit ByteRing(std::size_t bytes);
    ByteRing(const ByteRing&) = delete;
    ByteRing& operator=(const ByteRing&) = delete;

    std::size_t Capacity() const { return mask_ + 1; }

    // Producer: bytes that can be appended now. Rereads the consumer's position only when the
    // one seen last leaves less than `wanted`.
    std::size_t Free(std::size_t wanted);
    // Producer: copies `size` bytes (within what Free granted) behind the appended ones.
    void Append(const void* data, std::size_t size);
    // Producer: where the next `size` bytes (within what Free granted) go when they lie in one
    // piece before the end of the block, else null (then Append them). Advance after filling.
    std::uint8_t* Contiguous(std::size_t size) {
        const std::size_t at = static_cast<std::size_t>(appended_) & mask_;
        return at + size <= Capacity() ? storage_.get() + at : nullptr;
    }
    void Advance(std::size_t size) { appended_ += size; }
    // Producer: makes everything appended so far visible to the consumer, and asks for the
    // cache lines the next records go to (see PrefetchAhead).
    void Commit() {
        committed_.store(appended_, std::memory_order_release);
        PrefetchAhead();
    }
    // Producer: bytes committed but not yet released by the consumer, as last seen.
    std::size_t UsedSeen() const { return static_cast<std::size_t>(appended_ - releasedSeen_); }

    // Consumer: the producer's committed position.
    std::uint64_t Committed() const { return committed_.load(std::memory_order_acquire); }
    // Consumer: the contiguous run of stored bytes from `position` (not released) up to `end`
    // (at most Committed()), cut at the end of the block.
    std::span<const std::uint8_t> Readable(std::uint64_t position, std::uint64_t end) const;
    // Consumer: copies `size` committed, unreleased bytes from `position`, across the wrap.
    void Read(std::uint64_t position, void* out, std::size_t size) const;
    // Consumer: gives the bytes before `position` back to the producer.
    void Release(std::uint64_t position) { released_.store(position, std::memory_order_release); }

private:
    // The ring is far larger than a core's cache, so each record's first store to a line waits
    // for that line to come from memory. Asking for the lines up to PrefetchDistance bytes ahead
    // of the appended position, for writing, lets those loads overlap the recording thread's
    // other work. Only lines the consumer has released (as last seen) are asked for: a line
    // taken for writing while the consumer still reads it (a nearly full ring) would be taken
    // away from the consumer and slow both sides.
    static constexpr std::size_t PrefetchDistance = 4096;
    static constexpr std::size_t CacheLine = 64;
    void PrefetchAhead() {
        const std::uint64_t until =
            std::min<std::uint64_t>(appended_ + PrefetchDistance, releasedSeen_ + Capacity());
        if (prefetched_ < appended_) {
            prefetched_ = appended_ & ~static_cast<std::uint64_t>(CacheLine - 1);
        }
        for (; prefetched_ < until; prefetched_ += CacheLine) {
            __builtin_prefetch(storage_.get() + (static_cast<std::size_t>(prefetched_) & mask_), 1,
                               3);
        }
    }

    std::unique_ptr<std::uint8_t[]> storage_;
    std::size_t mask_;
    // Each on a cache line of its own, so that the side that only reads one of the shared
    // positions does not take the other side's private fields' line away with it.
    alignas(64) std::uint64_t appended_ = 0; // producer only
    std::uint64_t releasedSeen_ = 0;         // producer only
    std::uint64_t prefetched_ = 0;           // producer only: lines before it were asked for
    alignas(64) std::atomic<std::uint64_t> committed_{0};
    alignas(64) std::atomic<std::uint64_t> released_{0};
};

} // namespace capture
