/*
 * A first-in, first-out queue that passes completions between threads, with a timed wait on the
 * taking side.
 */
#include "platform/CompletionQueue.h"

#include <chrono>

namespace platform {

void CompletionQueue::Push(const Completion& completion) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(completion);
    }
    // Called after the lock is released, so the woken thread does not run straight into a held
    // mutex.
    arrived_.notify_one();
}

bool CompletionQueue::Pop(std::uint32_t timeoutMs, Completion& completion) {
    std::unique_lock lock(mutex_);
    // The predicate is tested before sleeping, so a time-out of 0 polls.
    if (!arrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [this] { return !queue_.empty(); })) {
        return false;
    }
    completion = queue_.front();
    queue_.pop_front();
    return true;
}

} // namespace platform
