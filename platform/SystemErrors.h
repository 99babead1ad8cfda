#pragma once

// The numeric system error codes that form the system's error vocabulary. Device and
// platform calls return them; result codes are 0x80070000 OR code; SystemMessageText
// gives each one's sentence.

#include <cstdint>

namespace platform {

using ErrorCode = std::uint32_t;

inline constexpr ErrorCode ErrorSuccess = 0;
inline constexpr ErrorCode ErrorInvalidFunction = 1;
inline constexpr ErrorCode ErrorFileNotFound = 2;
inline constexpr ErrorCode ErrorPathNotFound = 3;
inline constexpr ErrorCode ErrorAccessDenied = 5;
inline constexpr ErrorCode ErrorInvalidHandle = 6;
inline constexpr ErrorCode ErrorNotEnoughMemory = 8;
inline constexpr ErrorCode ErrorOutOfMemory = 14;
inline constexpr ErrorCode ErrorNotReady = 21;
inline constexpr ErrorCode ErrorBadCommand = 22;
inline constexpr ErrorCode ErrorCrc = 23;
inline constexpr ErrorCode ErrorGenFailure =
    31; // a device attached to the system is not functioning
inline constexpr ErrorCode ErrorSharingViolation = 32;
inline constexpr ErrorCode ErrorNotSupported = 50;
inline constexpr ErrorCode ErrorFailI24 = 83;
inline constexpr ErrorCode ErrorInvalidParameter = 87;
inline constexpr ErrorCode ErrorSemTimeout = 121;
inline constexpr ErrorCode ErrorInsufficientBuffer = 122;
inline constexpr ErrorCode ErrorAlreadyExists = 183;
inline constexpr ErrorCode ErrorFileTooLarge = 223;
inline constexpr ErrorCode ErrorMoreData = 234;
inline constexpr ErrorCode WaitTimeout = 258;
inline constexpr ErrorCode ErrorNoMoreItems = 259;
inline constexpr ErrorCode ErrorNoSuchDevice = 433;
inline constexpr ErrorCode ErrorOperationAborted = 995;
inline constexpr ErrorCode ErrorIoIncomplete = 996;
inline constexpr ErrorCode ErrorIoPending = 997;
inline constexpr ErrorCode ErrorNoAccess = 998;
inline constexpr ErrorCode ErrorIoDevice = 1117;
inline constexpr ErrorCode ErrorDeviceNotConnected = 1167;
inline constexpr ErrorCode ErrorNotFound = 1168;

} // namespace platform
