#pragma once

// A bus suspend period, reported once it has ended: its start time and its length in seconds.

#include "usbdk/UsbElement.h"
#include "usbdk/UsbTime.h"

namespace usbdk {

class UsbSuspendElement : public UsbElement {
public:
    UsbElementKind GetKind() const override { return UsbElementKind::Suspend; }
    double GetTime() const override { return time; }

    void SetTime(double value) { time = value; }
    double GetDuration() const { return duration; }
    void SetDuration(double value) { duration = value; }

    double time = UnsetTime;
    double duration = UnsetTime;
};

} // namespace usbdk
