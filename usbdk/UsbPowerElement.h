/*
 * Records a change of bus power as a time and a state byte, both holding "not set" values until a
 * producer fills them in.
 */
#pragma once

// Bus power switched on (state 1) or off (state 0).

#include <cstdint>

#include "usbdk/UsbElement.h"
#include "usbdk/UsbTime.h"

namespace usbdk {

class UsbPowerElement : public UsbElement {
public:
    static constexpr std::uint8_t PowerOff = 0;
    static constexpr std::uint8_t PowerOn = 1;
    // Kept apart from 0 so that an element without a state does not read as power off.
    static constexpr std::uint8_t StateNotSet = 255;

    UsbElementKind GetKind() const override { return UsbElementKind::Power; }
    double GetTime() const override { return time; }

    void SetTime(double value) { time = value; }
    std::uint8_t GetState() const { return state; }
    void SetState(std::uint8_t value) { state = value; }

    double time = UnsetTime;
    std::uint8_t state = StateNotSet;
};

} // namespace usbdk
