#pragma once

// CompletionQueue: the object behind a completion-port handle. Internal to platform/.

#include "platform/CompletionPort.h"
#include "platform/HandleTable.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace platform {

class CompletionQueue : public HandleObject {
public:
    void Push(const Completion& completion);
    // False when nothing arrived within the time-out.
    bool Pop(std::uint32_t timeoutMs, Completion& completion);

private:
    std::mutex mutex_; // guards queue_
    std::condition_variable arrived_;
    std::deque<Completion> queue_;
};

} // namespace platform
