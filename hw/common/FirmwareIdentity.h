#pragma once

#include <cstdint>

// The two identification words a running family-A or family-B firmware answers with.
struct FirmwareIdentity {
    std::uint16_t first = 0;
    std::uint16_t second = 0;

    bool operator==(const FirmwareIdentity&) const = default;
};
