#pragma once

// Replaces the memory figures the acquisition loop's guards read with a process and a system
// that have room to spare, for the lifetime of the object, so that recording tests do not
// depend on how much memory the host has in use.

#include "platform/MemoryStatus.h"

class SteadyMemoryStatus {
public:
    SteadyMemoryStatus() {
        platform::SetMemoryStatusOverride(platform::MemoryStatusOverride{
            [] { return std::optional<std::uint64_t>(256ull << 20); },
            [] {
                return std::optional<platform::SystemCommit>({16ull << 30, 12ull << 30});
            }});
    }
    ~SteadyMemoryStatus() { platform::SetMemoryStatusOverride(std::nullopt); }
    SteadyMemoryStatus(const SteadyMemoryStatus&) = delete;
    SteadyMemoryStatus& operator=(const SteadyMemoryStatus&) = delete;
};
