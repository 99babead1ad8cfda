#pragma once

#include <cstdint>

// The fill level of a unit's capture memory in percent, as GetBufferUsage reports it:
// truncated toward zero, at least 1 while anything is held, at most 100.
std::uint8_t BufferUsagePercent(std::uint64_t usedBytes, std::uint64_t capacityBytes);
