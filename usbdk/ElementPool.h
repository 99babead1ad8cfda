#pragma once

// Storage of element objects and of the bytes of packets longer than four bytes, recycled per
// thread. Elements and packets are created and released at bus rate (one or more per captured
// transaction) on a recording thread; instead of going back to the general heap, a released
// block goes to a free list of its size class on the releasing thread and the next block of
// that size taken there reuses it. Only the storage is recycled: every element is still
// constructed with its defaults and count 1, and destroyed at its last Release, as before.
//
// Each thread has lists of its own, so no lock is needed; a block may be freed on another thread
// than the one it came from (the transaction assembler creates its first pending elements on the
// main thread). The lists of a thread other than the main one are given back to the heap when
// it ends; a thread still running when the process exits keeps its blocks (LeakSanitizer then
// reports them, as it does not see them through that thread's thread-local lists), so the
// program's threads, the simulated units' included, end before main returns. Under
// AddressSanitizer a block in a free list is poisoned, so a use after the last Release is still
// reported.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define LATTICE_ELEMENT_POOL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LATTICE_ELEMENT_POOL_ASAN 1
#endif
#endif
#ifdef LATTICE_ELEMENT_POOL_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace usbdk {

class ElementPool {
public:
    // Blocks of up to MaxRecycledSize bytes are recycled, in classes 16 bytes apart: the
    // largest element, and the largest high-speed data packet (PID, 1024 bytes, CRC).
    static constexpr std::size_t Granule = 16;
    static constexpr std::size_t MaxRecycledSize = 1040;
    // At most this many free blocks per class and thread; more go back to the heap.
    static constexpr std::uint32_t MaxFreeBlocks = 1024;

    static void* Allocate(std::size_t size) {
        const std::size_t c = ClassOf(size);
        if (c < ClassCount) {
            Lists& lists = threadLists;
            if (void* block = lists.heads[c]) {
                Unpoison(block, c);
                lists.heads[c] = *static_cast<void**>(block);
                --lists.counts[c];
                return block;
            }
            return ::operator new(c* Granule);
        }
        return ::operator new(size);
    }

    static void Free(void* block, std::size_t size) noexcept {
        const std::size_t c = ClassOf(size);
        if (c < ClassCount) {
            Lists& lists = threadLists;
            if (lists.state == ListsState::Open && lists.counts[c] < MaxFreeBlocks &&
                recycling_.load(std::memory_order_relaxed)) {
                *static_cast<void**>(block) = lists.heads[c];
                lists.heads[c] = block;
                ++lists.counts[c];
                Poison(block, c);
                return;
            }
            if (lists.state == ListsState::Unused && FreeFirst(block, c)) {
                return;
            }
        }
        ::operator delete(block);
    }

    // Turns recycling off (blocks go back to the heap at once) or on again, for every thread.
    // Used by tests that compare a recording with recycling against one without it.
    static void SetRecycling(bool enabled);
    // Free blocks held by the calling thread.
    static std::uint32_t FreeBlocksOfThisThread();
    // Gives the calling thread's free blocks back to the heap; later releases on this thread
    // go straight to the heap. Runs by itself when a thread ends.
    static void CloseThisThread() noexcept;

private:
    static constexpr std::size_t ClassCount = MaxRecycledSize / Granule + 1;
    static constexpr std::size_t ClassOf(std::size_t size) {
        return (size + Granule - 1) / Granule;
    }

    enum class ListsState : std::uint8_t { Unused, Open, Closed };
    // Trivially destructible, so that it can still be read after the thread's destructors ran
    // (an element released during static destruction then goes straight to the heap).
    struct Lists {
        void* heads[ClassCount];
        std::uint32_t counts[ClassCount];
        ListsState state;
    };
    static constinit thread_local Lists threadLists;
    static inline std::atomic<bool> recycling_{true};

    // The first block freed on a thread opens its lists (and arranges for them to be given back
    // when the thread ends); false when recycling is off.
    static bool FreeFirst(void* block, std::size_t c) noexcept;
    static void Poison([[maybe_unused]] void* block, [[maybe_unused]] std::size_t c) noexcept {
#ifdef LATTICE_ELEMENT_POOL_ASAN
        ASAN_POISON_MEMORY_REGION(block, c * Granule);
#endif
    }
    static void Unpoison([[maybe_unused]] void* block, [[maybe_unused]] std::size_t c) noexcept {
#ifdef LATTICE_ELEMENT_POOL_ASAN
        ASAN_UNPOISON_MEMORY_REGION(block, c * Granule);
#endif
    }
};

} // namespace usbdk
