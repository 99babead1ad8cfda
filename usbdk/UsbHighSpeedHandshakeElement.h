#pragma once

// The end of a high-speed detection handshake with the two outcome bits from the capture stream.

#include <cstdint>

#include "usbdk/UsbElement.h"
#include "usbdk/UsbTime.h"

namespace usbdk {

class UsbHighSpeedHandshakeElement : public UsbElement {
public:
    static constexpr std::uint8_t ResultNotSet = 255;

    UsbElementKind GetKind() const override { return UsbElementKind::HighSpeedHandshake; }
    double GetTime() const override { return time; }

    void SetTime(double value) { time = value; }
    std::uint8_t GetResult() const { return result; }
    void SetResult(std::uint8_t value) { result = value; }

    double time = UnsetTime;
    std::uint8_t result = ResultNotSet;
};

} // namespace usbdk
