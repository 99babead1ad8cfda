/*
 * A flag under a mutex, with a condition variable to wake waiters. A wait clears the flag under
 * the same lock that saw it set, so two waiters cannot consume one signal.
 */
#include "platform/AutoResetEvent.h"

#include "platform/Thread.h"

#include <chrono>

namespace platform {

void AutoResetEvent::Set() {
    std::lock_guard lock(mutex_);
    // A flag, not a count: several calls before a wait release one waiter.
    signalled_ = true;
    changed_.notify_one();
}

void AutoResetEvent::Reset() {
    std::lock_guard lock(mutex_);
    signalled_ = false;
}

bool AutoResetEvent::Wait(std::uint32_t timeoutMs) {
    std::unique_lock lock(mutex_);
    auto signalled = [this] { return signalled_; };
    if (timeoutMs == Infinite) {
        changed_.wait(lock, signalled);
    } else if (!changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), signalled)) {
        return false;
    }
    signalled_ = false;
    return true;
}

} // namespace platform
