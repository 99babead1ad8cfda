#include "hw/common/MemoryGuard.h"

#include "platform/MemoryStatus.h"
#include "platform/TickCount.h"

#include <cstdint>
#include <optional>

namespace {

// The address space a process of the original platform could commit.
constexpr double ProcessCommitLimitBytes = 2147483648.0;

// How long a figure read is used before it is read again. Reading the figures costs tens of
// microseconds (the kernel writes them out as text) while a pass of a busy acquisition loop
// takes a few, so reading them on every pass, or every millisecond, made the guards a large
// share of the thread. 100 ms is safe: a recording's own buffers are allocated before its loop
// and its elements live for microseconds, so it commits next to nothing as it runs, and nothing
// at these data rates takes the process's 2 GiB or the system's commit limit from well below
// 90 % to past it within 100 ms.
constexpr std::uint32_t RenewalMilliseconds = 100;

// The last figure a thread read, and the tick count of that reading. Per thread, so that
// several recordings need no lock.
template <class Figure>
struct CachedFigure {
    bool valid = false;
    std::uint32_t tick = 0;
    Figure value{};

    template <class Query>
    const Figure& Get(Query query) {
        const std::uint32_t now = platform::GetTickCount();
        if (!valid || now - tick >= RenewalMilliseconds) {
            value = query();
            tick = now;
            valid = true;
        }
        return value;
    }
};

thread_local CachedFigure<std::optional<std::uint64_t>> processCommitted;
thread_local CachedFigure<std::optional<platform::SystemCommit>> systemCommit;

} // namespace

bool CheckProcessMemory(float limitPercent) {
    const auto& committed = processCommitted.Get(platform::QueryProcessCommittedBytes);
    if (!committed) {
        return true;
    }
    const float used =
        static_cast<float>(static_cast<double>(*committed) * 100.0 / ProcessCommitLimitBytes);
    return used <= limitPercent;
}

bool CheckSystemMemory(float limitPercent) {
    const auto& commit = systemCommit.Get(platform::QuerySystemCommit);
    if (!commit || commit->totalBytes == 0) {
        return true;
    }
    const std::uint64_t inUse = commit->availableBytes >= commit->totalBytes
                                    ? 0
                                    : commit->totalBytes - commit->availableBytes;
    const float used = static_cast<float>(static_cast<double>(inUse) * 100.0 /
                                          static_cast<double>(commit->totalBytes));
    const float threshold = static_cast<float>(limitPercent * 98.0 / 100.0);
    return used <= threshold;
}
