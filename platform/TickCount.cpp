/*
 * Serves a 32-bit millisecond count from a process-wide replaceable source, falling back to the
 * steady clock when none is installed.
 */
#include "platform/TickCount.h"

#include <atomic>
#include <chrono>

namespace platform {

namespace {
std::atomic<TickSource*> installedSource{nullptr};
} // namespace

std::uint32_t MonotonicTickCount() {
    const auto sinceEpoch = std::chrono::steady_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count();
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms));
}

std::uint32_t GetTickCount() {
    // Acquire pairs with the release in SetTickSource, so a thread that sees the pointer also sees
    // the source's construction.
    TickSource* source = installedSource.load(std::memory_order_acquire);
    return source != nullptr ? source->Now() : MonotonicTickCount();
}

TickSource* SetTickSource(TickSource* source) {
    return installedSource.exchange(source, std::memory_order_acq_rel);
}

} // namespace platform
