#pragma once

// Device files: the endpoint files of a unit ("STDUSB", "DATAIN", "DATAOUT" below its
// device path) and the device path itself. DeviceChannel opens them, sends synchronous
// I/O control requests on them, posts overlapped reads into the caller's buffers and
// cancels or closes them. Every function returns a system error code (0 on success).

#include "platform/DeviceDriver.h"
#include "platform/Handle.h"
#include "platform/Overlapped.h"
#include "platform/SystemErrors.h"

#include <cstdint>
#include <string>

namespace platform {

// Opens `path` (a device path, or device path + "\\" + endpoint name) with the access,
// sharing and flag bits of DeviceDriver.h. Error 2 when no such file exists.
ErrorCode OpenDeviceFile(const std::wstring& path, std::uint32_t access, std::uint32_t share,
                         std::uint32_t flags, Handle& handle);

// One synchronous I/O control request; `returned` gets the number of output bytes.
ErrorCode DeviceIoControl(Handle file, std::uint32_t code, const void* in, std::uint32_t inSize,
                          void* out, std::uint32_t outSize, std::uint32_t& returned);

// Posts an overlapped read of up to `size` bytes into `buffer`. Returns 997 when the read
// is pending (it then completes onto the file's completion port, or into `overlapped`
// alone when none is associated), any other code when it was refused. The buffer and the
// slot belong to the read until it has completed.
ErrorCode PostRead(Handle file, void* buffer, std::uint32_t size, Overlapped* overlapped);

// Cancels every pending read on the file; each completes with error 995.
ErrorCode CancelPendingIo(Handle file);

// Closes a device file (its pending reads complete with 995 first) or a completion port.
ErrorCode CloseHandle(Handle handle);

} // namespace platform
