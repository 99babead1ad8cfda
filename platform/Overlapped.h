#pragma once

// Overlapped: the caller's slot for one posted read. The caller owns an array of them and
// identifies a completed read by the slot's address; the platform writes the result into
// the slot before it delivers the completion, and the slot must stay alive (and unused for
// another read) until then.

#include "platform/SystemErrors.h"

#include <cstdint>

namespace platform {

struct Overlapped {
    ErrorCode status = 0;               // result of the read once it has completed
    std::uint32_t bytesTransferred = 0; // bytes placed in the caller's buffer
};

} // namespace platform
