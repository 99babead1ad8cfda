/*
 * Turns a system error code and a USB status into a signed result code or a display text. The
 * composing step is static and works on a given string, apart from the system lookup.
 */
#include "hw/common/CPnpException.h"

#include "platform/SystemMessageText.h"

#include <cwchar>

CPnpException::CPnpException(std::int32_t errorCode, std::uint32_t usbStatus)
    : errorCode_(errorCode), usbStatus_(usbStatus) {}

std::int32_t CPnpException::ResultFromError(std::int32_t errorCode) {
    if (errorCode <= 0) {
        return errorCode;
    }
    // For example, 995 (0x3E3) becomes 0x800703E3, which is negative as a signed value. Bits above
    // the low 16 are lost.
    return static_cast<std::int32_t>(0x80070000u |
                                     (static_cast<std::uint32_t>(errorCode) & 0xFFFFu));
}

std::wstring CPnpException::ComposeMessageText(std::wstring text, std::uint32_t usbStatus) {
    if (text.size() > MaxMessageLength) {
        text.resize(MaxMessageLength);
    }
    if (text.size() <= 1) {
        return text;
    }
    // Each of the three trailing characters is dropped at most once, in this order.
    for (wchar_t trailing : {L'\n', L'\r', L'.'}) {
        // "Failed.\r\n" loses all three characters, while "Failed..." loses just one full stop.
        if (!text.empty() && text.back() == trailing) {
            text.pop_back();
        }
    }
    if (usbStatus != 0) {
        wchar_t suffix[32];
        std::swprintf(suffix, sizeof suffix / sizeof suffix[0], L" UsbError=0x%08X", usbStatus);
        text += suffix;
        // The suffix takes 20 characters, so a text of 190 keeps only the first 10 of them.
        if (text.size() > MaxMessageLength) {
            text.resize(MaxMessageLength);
        }
    }
    return text;
}

std::wstring CPnpException::GetMessageText() const {
    return ComposeMessageText(
        platform::SystemMessageText(static_cast<platform::ErrorCode>(errorCode_)), usbStatus_);
}
