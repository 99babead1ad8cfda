#pragma once

// MemoryStatus: the two memory figures the acquisition engine's guards watch.
//
// - The process's committed private memory: on Linux the private writable mappings
//   charged to the commit limit, i.e. VmData + VmStk of /proc/self/status.
// - The system's commit use: the limit is /proc/meminfo's CommitLimit when the kernel
//   enforces it (vm.overcommit_memory = 2); otherwise nothing is refused before RAM and
//   swap run out, so the limit is MemTotal + SwapTotal and what is still available is
//   MemAvailable + SwapFree.
//
// Both queries are optional (nullopt when /proc cannot be read). Tests replace the
// figures with SetMemoryStatusOverride.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace platform {

struct SystemCommit {
    std::uint64_t totalBytes = 0;     // the commit limit
    std::uint64_t availableBytes = 0; // how much of it is still free
};

std::optional<std::uint64_t> QueryProcessCommittedBytes();
std::optional<SystemCommit> QuerySystemCommit();

// The parsers behind the queries, for the texts of /proc/self/status and /proc/meminfo.
std::optional<std::uint64_t> ParseProcessCommittedBytes(std::string_view status);
std::optional<SystemCommit> ParseSystemCommit(std::string_view meminfo, bool strictOvercommit);

struct MemoryStatusOverride {
    std::function<std::optional<std::uint64_t>()> processCommittedBytes;
    std::function<std::optional<SystemCommit>()> systemCommit;
};

// Replaces the figures (an empty function keeps the real query); nullopt restores both.
void SetMemoryStatusOverride(std::optional<MemoryStatusOverride> replacement);

} // namespace platform
