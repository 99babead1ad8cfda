/*
 * Runs a function on a std::thread and signals its end through a State that both sides hold. The
 * timed wait is on that State's condition variable, since std::thread has no timed join.
 */
#include "platform/Thread.h"

#include <chrono>
#include <system_error>

namespace platform {

Thread::~Thread() {
    Join(Infinite);
}

bool Thread::Start(Function function) {
    if (thread_.joinable() || !function) {
        return false;
    }
    // A fresh State per start keeps the previous exit code readable if thread creation fails.
    auto state = std::make_shared<State>();
    try {
        thread_ = std::thread([state, body = std::move(function)]() {
            const std::uint32_t code = body();
            std::lock_guard lock(state->mutex);
            state->exitCode = code;
            state->done = true;
            state->ended.notify_all();
        });
    } catch (const std::system_error&) {
        return false;
    }
    state_ = std::move(state);
    return true;
}

bool Thread::Join(std::uint32_t timeoutMs) {
    if (!thread_.joinable()) {
        return true;
    }
    {
        std::unique_lock lock(state_->mutex);
        auto done = [this] { return state_->done; };
        if (timeoutMs == Infinite) {
            state_->ended.wait(lock, done);
        } else if (!state_->ended.wait_for(lock, std::chrono::milliseconds(timeoutMs), done)) {
            return false;
        }
    }
    // The body has already returned, so this join is short. It runs outside the lock's scope.
    thread_.join();
    return true;
}

bool Thread::HasEnded() const {
    std::lock_guard lock(state_->mutex);
    return state_->done;
}

std::uint32_t Thread::ExitCode() const {
    std::lock_guard lock(state_->mutex);
    return state_->exitCode;
}

} // namespace platform
