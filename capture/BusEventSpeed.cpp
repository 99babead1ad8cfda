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
        return usbdk::UsbSpeed::NotSet;
    default:
        return std::nullopt;
    }
}

} // namespace capture
