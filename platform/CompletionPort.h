#pragma once

// I/O completion ports: a queue of finished reads that one thread drains with a timed
// wait. The acquisition engine creates a port, associates its data pipe handle with a key,
// posts its reads and dequeues their completions one at a time.

#include "platform/Handle.h"
#include "platform/Overlapped.h"
#include "platform/SystemErrors.h"

#include <cstdint>

namespace platform {

struct Completion {
    std::uintptr_t key = 0;           // the key the file was associated with
    Overlapped* overlapped = nullptr; // the caller's slot of the read; null on a time-out
    std::uint32_t bytes = 0;          // bytes transferred
    ErrorCode error = 0;              // the read's result (0 success, 995 cancelled, ...)
};

// Creates an empty port.
ErrorCode CreateCompletionPort(Handle& port);

// Makes every read posted on `file` from now on complete onto `port` with `key`.
ErrorCode AssociateWithCompletionPort(Handle port, Handle file, std::uintptr_t key);

// Waits up to `timeoutMs` milliseconds for a completion and takes it. Returns 0 for a
// read that succeeded, the read's error for one that failed (completion.overlapped set),
// 258 when nothing arrived in time (completion.overlapped null), 6 for a bad port.
ErrorCode DequeueCompletion(Handle port, std::uint32_t timeoutMs, Completion& completion);

// Queues a completion made by the caller (as a thread may wake the port's reader).
ErrorCode PostCompletion(Handle port, const Completion& completion);

} // namespace platform
