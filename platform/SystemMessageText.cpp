/*
 * Maps a system error code to a fixed English sentence. The sentences sit in one constant table,
 * and the lookup walks it from the front until a code matches, then returns a copy of the text.
 * Nothing is written after compilation, so calls from several threads need no lock.
 */
#include "platform/SystemMessageText.h"

#include <algorithm>
#include <array>
#include <utility>

namespace platform {

namespace {

// One row of the table. The text pointer refers to a string literal, which lives as long as the
// program, so rows can be constant and own nothing.
struct MessageEntry {
    ErrorCode code;
    const wchar_t* text;
};

// Element type and length are deduced from the rows, so a row can be added without updating a
// count, but each must be spelled as a MessageEntry. The search does not depend on the ascending
// order; if a code were listed twice, the first row would win. A new code in SystemErrors.h needs
// a row here, or its text comes back empty.
constexpr std::array kMessages = {
    MessageEntry{ErrorSuccess, L"The operation completed successfully.\r\n"},
    MessageEntry{ErrorInvalidFunction, L"Incorrect function.\r\n"},
    MessageEntry{ErrorFileNotFound, L"The system cannot find the file specified.\r\n"},
    MessageEntry{ErrorPathNotFound, L"The system cannot find the path specified.\r\n"},
    MessageEntry{ErrorAccessDenied, L"Access is denied.\r\n"},
    MessageEntry{ErrorInvalidHandle, L"The handle is invalid.\r\n"},
    MessageEntry{ErrorNotEnoughMemory,
                 L"Not enough memory resources are available to process this command.\r\n"},
    MessageEntry{ErrorOutOfMemory,
                 L"Not enough memory resources are available to complete this operation.\r\n"},
    MessageEntry{ErrorNotReady, L"The device is not ready.\r\n"},
    MessageEntry{ErrorBadCommand, L"The device does not recognize the command.\r\n"},
    MessageEntry{ErrorCrc, L"Data error (cyclic redundancy check).\r\n"},
    MessageEntry{ErrorGenFailure, L"A device attached to the system is not functioning.\r\n"},
    MessageEntry{ErrorSharingViolation, L"The process cannot access the file because it is "
                                        L"being used by another process.\r\n"},
    MessageEntry{ErrorNotSupported, L"The request is not supported.\r\n"},
    MessageEntry{ErrorFailI24, L"Fail on INT 24.\r\n"},
    MessageEntry{ErrorInvalidParameter, L"The parameter is incorrect.\r\n"},
    MessageEntry{ErrorSemTimeout, L"The semaphore timeout period has expired.\r\n"},
    MessageEntry{ErrorInsufficientBuffer,
                 L"The data area passed to a system call is too small.\r\n"},
    MessageEntry{ErrorAlreadyExists, L"Cannot create a file when that file already exists.\r\n"},
    MessageEntry{ErrorFileTooLarge,
                 L"The file size exceeds the limit allowed and cannot be saved.\r\n"},
    MessageEntry{ErrorMoreData, L"More data is available.\r\n"},
    MessageEntry{WaitTimeout, L"The wait operation timed out.\r\n"},
    MessageEntry{ErrorNoMoreItems, L"No more data is available.\r\n"},
    MessageEntry{ErrorNoSuchDevice, L"A device which does not exist was specified.\r\n"},
    MessageEntry{ErrorOperationAborted, L"The I/O operation has been aborted because of either "
                                        L"a thread exit or an application request.\r\n"},
    MessageEntry{ErrorIoIncomplete, L"Overlapped I/O event is not in a signaled state.\r\n"},
    MessageEntry{ErrorIoPending, L"Overlapped I/O operation is in progress.\r\n"},
    MessageEntry{ErrorNoAccess, L"Invalid access to memory location.\r\n"},
    MessageEntry{ErrorIoDevice,
                 L"The request could not be performed because of an I/O device error.\r\n"},
    MessageEntry{ErrorDeviceNotConnected, L"The device is not connected.\r\n"},
    MessageEntry{ErrorNotFound, L"Element not found.\r\n"},
};

} // namespace

std::wstring SystemMessageText(ErrorCode code) {
    const auto* entry = std::find_if(kMessages.begin(), kMessages.end(),
                                     [code](const MessageEntry& e) { return e.code == code; });
    // The end iterator means that no row matched and must not be dereferenced. ErrorSuccess has a
    // row of its own, so an empty result means an unlisted code, not success.
    return entry == kMessages.end() ? std::wstring() : std::wstring(entry->text);
}

} // namespace platform
