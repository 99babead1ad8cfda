#include "usbdk/ElementPool.h"

#include <pthread.h>

namespace usbdk {

constinit thread_local ElementPool::Lists ElementPool::threadLists = {};

namespace {

// Gives a thread's free blocks back to the heap when the thread ends. A thread-specific key
// rather than a thread_local object with a destructor: it runs after every thread_local
// destructor of the thread, so elements released by those still find open lists.
void CloseThreadLists(void*) {
    ElementPool::CloseThisThread();
}

// The main thread runs no key destructors: its lists are given back during static destruction,
// by the thread that ends the process. Elements released later go straight to the heap.
struct ProcessEnd {
    ProcessEnd() = default;
    ProcessEnd(const ProcessEnd&) = delete;
    ProcessEnd& operator=(const ProcessEnd&) = delete;
    ~ProcessEnd() { ElementPool::CloseThisThread(); }
} processEnd;

pthread_key_t ThreadEndKey() {
    static const pthread_key_t key = [] {
        pthread_key_t k{};
        if (pthread_key_create(&k, &CloseThreadLists) != 0) {
            throw std::bad_alloc();
        }
        return k;
    }();
    return key;
}

} // namespace

bool ElementPool::FreeFirst(void* block, std::size_t c) noexcept {
    if (!recycling_.load(std::memory_order_relaxed)) {
        return false;
    }
    try {
        if (pthread_setspecific(ThreadEndKey(), &threadLists) != 0) {
            return false;
        }
    } catch (const std::bad_alloc&) {
        return false; // no key: this thread frees to the heap
    }
    threadLists.state = ListsState::Open;
    Free(block, c * Granule);
    return true;
}

void ElementPool::CloseThisThread() noexcept {
    Lists& lists = threadLists;
    lists.state = ListsState::Closed;
    for (std::size_t k = 0; k < ClassCount; ++k) {
        while (void* b = lists.heads[k]) {
            Unpoison(b, k);
            lists.heads[k] = *static_cast<void**>(b);
            ::operator delete(b);
        }
        lists.counts[k] = 0;
    }
}

void ElementPool::SetRecycling(bool enabled) {
    recycling_.store(enabled, std::memory_order_relaxed);
    if (!enabled && threadLists.state == ListsState::Open) {
        // This thread's blocks go back at once; other threads give theirs back as they take
        // them or when they end.
        CloseThisThread();
        threadLists.state = ListsState::Unused;
    }
}

std::uint32_t ElementPool::FreeBlocksOfThisThread() {
    std::uint32_t total = 0;
    for (const std::uint32_t count : threadLists.counts) {
        total += count;
    }
    return total;
}

} // namespace usbdk
