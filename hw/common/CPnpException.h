#pragma once

#include <cstdint>
#include <string>

// The one exception type of the device layer: a system error code and the driver's USB
// status of the failed transfer. Thrown by value by DeviceChannel, discovery and loading;
// callers that want a code use Result().
class CPnpException {
public:
    CPnpException(std::int32_t errorCode, std::uint32_t usbStatus);

    // The system's text for the error code without its trailing ".\r\n", followed by
    // " UsbError=0x%08X" when a USB status is set; at most MaxMessageLength characters.
    virtual std::wstring GetMessageText() const;

    std::int32_t GetErrorCode() const { return errorCode_; }
    std::uint32_t GetUsbStatus() const { return usbStatus_; }

    // The signed 32-bit result code of this exception's error code (see ResultFromError).
    std::int32_t Result() const { return ResultFromError(errorCode_); }

    // e itself when e <= 0, otherwise 0x80070000 OR (e AND 0xFFFF).
    static std::int32_t ResultFromError(std::int32_t errorCode);

    // Composes the message text from a system message; used by GetMessageText.
    static std::wstring ComposeMessageText(std::wstring systemText, std::uint32_t usbStatus);

    static constexpr std::size_t MaxMessageLength = 200;

private:
    std::int32_t errorCode_;
    std::uint32_t usbStatus_;
};
