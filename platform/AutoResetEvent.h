#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace platform {

// An event that stays signalled until one waiter sees it, then resets itself. The analyzers use
// it as the stop event of their recording threads: the main thread sets it, the recording thread
// tests it without waiting or waits for it with a time-out.
class AutoResetEvent {
public:
    explicit AutoResetEvent(bool signalled = false) : signalled_(signalled) {}
    AutoResetEvent(const AutoResetEvent&) = delete;
    AutoResetEvent& operator=(const AutoResetEvent&) = delete;

    // Signals the event; one current or future waiter is released.
    void Set();

    // Clears the signal.
    void Reset();

    // Waits up to timeoutMs milliseconds (platform::Infinite: no limit). Returns true when the
    // event was signalled; the signal is consumed. Returns false on time-out.
    bool Wait(std::uint32_t timeoutMs);

    // Wait without waiting: true (and the signal consumed) when the event is signalled.
    bool Test() { return Wait(0); }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool signalled_; // guarded by mutex_
};

} // namespace platform
