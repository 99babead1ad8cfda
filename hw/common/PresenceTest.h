#pragma once

#include "platform/SystemErrors.h"

#include <cstdint>
#include <string>

// Throws the CPnpException for a failed operation on a unit's endpoint: for error 2 as it
// is; otherwise, when the device path itself can no longer be opened (the unit has gone
// away), the error of that open with USB status 0; else error and usbStatus.
[[noreturn]] void ThrowThroughPresenceTest(platform::ErrorCode error,
                                           const std::wstring& devicePath, std::uint32_t usbStatus);
