#pragma once

// RecordedRequest: one driver request a simulated unit received, kept so that tests can
// see what the host sent (the unit never answers from this record; it answers from state).

#include "platform/SystemErrors.h"
#include "sim/SetupPacket.h"

#include <cstdint>
#include <vector>

namespace sim {

struct RecordedRequest {
    std::uint32_t ioControlCode = 0;
    SetupPacket setup;              // control transfers only
    std::vector<std::uint8_t> data; // OUT data of a control transfer, or the request's input
    platform::ErrorCode result = 0;
};

} // namespace sim
