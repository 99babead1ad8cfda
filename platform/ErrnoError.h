#pragma once

// The system error code for a POSIX errno value, for the platform services built on POSIX
// file calls (the settings file, trigger configuration files).

#include "platform/SystemErrors.h"

namespace platform {

ErrorCode ErrorFromErrno(int error);

} // namespace platform
