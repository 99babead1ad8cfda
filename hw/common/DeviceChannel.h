#pragma once

#include "platform/Handle.h"

#include <cstddef>
#include <cstdint>
#include <string>

// One open endpoint file of a unit ("STDUSB", "DATAIN" or "DATAOUT" below its device path)
// and the driver requests sent on it. Owns its handle: Close and the destructor cancel the
// pending I/O and close it. Every failure is thrown as CPnpException through the presence
// test, so a unit that has gone away is reported with the error of reopening its path.
// No lock: the driver serialises control transfers on one handle.
class DeviceChannel {
public:
    // Request type meaning "vendor, interface" in the direction of the transfer.
    static constexpr std::uint8_t DefaultRequestType = 255;
    static constexpr std::size_t MaxTransferLength = 65535;

    DeviceChannel() = default;
    ~DeviceChannel();
    DeviceChannel(const DeviceChannel&) = delete;
    DeviceChannel& operator=(const DeviceChannel&) = delete;

    // Closes any handle held, then opens devicePath + "\" + name for overlapped I/O, not
    // shared. True when open, false when the file does not exist; throws CPnpException for
    // any other failure.
    bool Open(const std::wstring& devicePath, const std::wstring& name);
    void Close();
    bool IsOpen() const;

    // Cancels the pending I/O the calling thread issued on the handle; CPnpException(2, 0)
    // on a closed channel.
    void CancelPending();

    // One vendor control transfer on the unit's default pipe; at most MaxTransferLength data
    // bytes (CPnpException(87, 0) otherwise, nothing sent). ControlIn returns the number of
    // bytes received.
    void ControlOut(std::uint8_t request, std::uint16_t value, std::uint16_t index,
                    const void* data, std::size_t length,
                    std::uint8_t requestType = DefaultRequestType);
    std::size_t ControlIn(std::uint8_t request, std::uint16_t value, std::uint16_t index,
                          void* buffer, std::size_t size,
                          std::uint8_t requestType = DefaultRequestType);

    // Resets the pipe of this handle; CPnpException(2, 0) on a closed channel.
    void ResetPipe();
    // USB status of the last failed transfer, 0 when it cannot be read. Leaves the thread's
    // last error as it found it.
    std::uint32_t GetUsbStatus();
    // The driver's 64-bit version: low 32 bits, then high 32 bits.
    std::uint64_t GetDriverVersion();

    platform::Handle GetHandle() const { return handle_; }
    const std::wstring& GetDevicePath() const { return devicePath_; }
    const std::wstring& GetName() const { return name_; }

private:
    // Sends one driver request; on failure throws through the presence test with the
    // request's error and usbStatus.
    std::size_t Request(std::uint32_t code, const void* in, std::size_t inLength, void* out,
                        std::size_t outLength);

    std::wstring devicePath_;
    std::wstring name_;
    platform::Handle handle_ = platform::InvalidHandle;
};
