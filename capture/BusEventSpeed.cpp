/*
 * Maps bus events to speeds and back, with both writing directions passing through FileSpeed first
 * so that they agree on which speeds a file can hold.
 */
#include "capture/BusEventSpeed.h"

namespace capture {

std::optional<usbdk::UsbSpeed> SpeedOfEvent(BusEventCode code) {
    switch (code) {
    case BusEventCode::CaptureStartedHigh:
    case BusEventCode::SpeedChangedHigh:
        return usbdk::UsbSpeed::High;
    case BusEventCode::CaptureStartedFull:
    case BusEventCode::SpeedChangedFull:
        return usbdk::UsbSpeed::Full;
    case BusEventCode::CaptureStartedLow:
    case BusEventCode::SpeedChangedLow:
        return usbdk::UsbSpeed::Low;
    case BusEventCode::CaptureStartedAuto:
    case BusEventCode::SpeedChangedAuto:
        // A value, not nullopt: BusEventElements::OnEvent then overwrites the speed it held
        // instead of keeping it.
        return usbdk::UsbSpeed::NotSet;
    default:
        return std::nullopt;
    }
}

// LowPre becomes CaptureStartedLow here, so reading the event back with SpeedOfEvent gives Low,
// not LowPre.
BusEventCode CaptureStartedEvent(usbdk::UsbSpeed speed) {
    switch (FileSpeed(speed)) {
    case usbdk::UsbSpeed::High:
        return BusEventCode::CaptureStartedHigh;
    case usbdk::UsbSpeed::Full:
        return BusEventCode::CaptureStartedFull;
    case usbdk::UsbSpeed::Low:
        return BusEventCode::CaptureStartedLow;
    default:
        return BusEventCode::CaptureStartedAuto;
    }
}

BusEventCode SpeedChangedEvent(usbdk::UsbSpeed speed) {
    switch (FileSpeed(speed)) {
    case usbdk::UsbSpeed::High:
        return BusEventCode::SpeedChangedHigh;
    case usbdk::UsbSpeed::Full:
        return BusEventCode::SpeedChangedFull;
    case usbdk::UsbSpeed::Low:
        return BusEventCode::SpeedChangedLow;
    default:
        return BusEventCode::SpeedChangedAuto;
    }
}

} // namespace capture
