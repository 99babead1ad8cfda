#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace platform {

// Wait value meaning "no time-out".
inline constexpr std::uint32_t Infinite = 0xFFFFFFFFu;

// One thread of execution with a bounded join. Used by the analyzers for their recording
// threads: Start runs the function on a new thread, Join waits for it to end, at most for the
// given number of milliseconds. No thread is ever killed; a join that times out leaves the
// thread running and can be repeated. The destructor joins without a time-out.
class Thread {
public:
    // The thread's body; its result is the thread's exit code.
    using Function = std::function<std::uint32_t()>;

    Thread() = default;
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts a new thread running function. Returns false when a thread started earlier has
    // not been joined yet or when the system cannot create a thread.
    bool Start(Function function);

    // Waits up to timeoutMs milliseconds (Infinite: no limit) for the thread to end. Returns true
    // when it has ended and has been joined (also when no thread was started), false on time-out.
    bool Join(std::uint32_t timeoutMs);

    // True from a successful Start until the thread has been joined.
    bool IsStarted() const { return thread_.joinable(); }

    // True once the thread's function has returned (the thread may not be joined yet).
    bool HasEnded() const;

    // Exit code of the last thread that ended; 0 before.
    std::uint32_t ExitCode() const;

private:
    // Completion state shared with the running thread: done and exitCode are guarded by mutex.
    struct State {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
        std::uint32_t exitCode = 0;
    };

    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::thread thread_;
};

} // namespace platform
