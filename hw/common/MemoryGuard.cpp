#include "hw/common/MemoryGuard.h"

#include "platform/MemoryStatus.h"

namespace {
// The address space a process of the original platform could commit.
constexpr double ProcessCommitLimitBytes = 2147483648.0;
} // namespace

bool CheckProcessMemory(float limitPercent) {
    const auto committed = platform::QueryProcessCommittedBytes();
    if (!committed) {
        return true;
    }
    const float used =
        static_cast<float>(static_cast<double>(*committed) * 100.0 / ProcessCommitLimitBytes);
    return used <= limitPercent;
}

bool CheckSystemMemory(float limitPercent) {
    const auto commit = platform::QuerySystemCommit();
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
