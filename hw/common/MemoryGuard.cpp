#include "hw/common/MemoryGuard.h"

#include "platform/MemoryStatus.h"
#include "platform/TickCount.h"

#include <cstdint>
#include <optional>

namespace {

// The address space a process of the original platform could commit.
constexpr double ProcessCommitLimitBytes = 2147483648.0;

// The last figure a thread read, and the tick count of that reading. Reading the figures costs
// tens of microseconds (the kernel writes them out as text), far more than one pass of an
// acquisition loop, so a thread reads each one again only once the tick count has moved on:
// at most once per millisecond. Per thread, so that several recordings need no lock.
template <class Figure>
struct CachedFigure {
    bool valid = false;
    std::uint32_t tick = 0;
    Figure value{};

    template <class Query>
    const Figure& Get(Query query) {
        const std::uint32_t now = platform::GetTickCount();
        if (!valid || now != tick) {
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
