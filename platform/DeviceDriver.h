#pragma once

// DeviceDriver: the driver side of the platform's device services. The host code never
// sees it; it calls DeviceInterfaceSet and the DeviceFile functions. A backend (the
// simulated device lab in sim/) installs itself with SetDeviceDriver. Without a backend
// no device interface is present and every device path fails to open with error 2.
//
// Calls into a backend come from any thread; a backend serialises its own state.

#include "platform/Overlapped.h"
#include "platform/SystemErrors.h"
#include "usbdk/Guid.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// Open flags understood by OpenDeviceFile (the values the original platform used).
inline constexpr std::uint32_t AccessRead = 0x80000000u;
inline constexpr std::uint32_t AccessWrite = 0x40000000u;
inline constexpr std::uint32_t ShareRead = 0x1u;
inline constexpr std::uint32_t ShareWrite = 0x2u;
inline constexpr std::uint32_t FlagOverlapped = 0x40000000u;

// Where a backend delivers the result of a read it accepted. The platform implements it
// for every open file; a backend may call it from any thread, also from within PostRead.
class ReadCompletion {
public:
    virtual ~ReadCompletion() = default;
    virtual void Complete(Overlapped* overlapped, ErrorCode error, std::uint32_t bytes) = 0;
};

// One open file of a backend.
class DriverFile {
public:
    virtual ~DriverFile() = default;

    // Synchronous I/O control request: `returned` gets the bytes written to `out`.
    virtual ErrorCode IoControl(std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                                std::uint32_t outSize, std::uint32_t& returned) = 0;

    // Accepts a read of up to `size` bytes into `buffer` and later completes it through the
    // file's ReadCompletion (error 995 when cancelled). Returns 0 when accepted, or the
    // error for a read that was refused and will not complete.
    virtual ErrorCode PostRead(void* buffer, std::uint32_t size, Overlapped* overlapped) = 0;

    // Completes every pending read of this file with error 995 before it returns.
    virtual void CancelReads() = 0;
};

class DeviceDriver {
public:
    virtual ~DeviceDriver() = default;

    // Appends the path of every present device interface of the class, in a stable order.
    virtual ErrorCode EnumerateInterfaces(const usbdk::Guid& interfaceClass,
                                          std::vector<std::wstring>& paths) = 0;

    // Opens a device path or an endpoint below it ("path\NAME"). Reads accepted by the new
    // file complete through `completion`, which outlives the file.
    virtual ErrorCode Open(const std::wstring& path, std::uint32_t access, std::uint32_t share,
                           std::uint32_t flags, ReadCompletion& completion,
                           std::unique_ptr<DriverFile>& file) = 0;
};

// Installs the backend (null removes it). Files opened before stay with their backend.
void SetDeviceDriver(std::shared_ptr<DeviceDriver> driver);
std::shared_ptr<DeviceDriver> GetDeviceDriver();

} // namespace platform
