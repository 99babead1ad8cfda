#pragma once

// A single-ended-one condition (both data lines high) seen on the bus.

#include "usbdk/UsbElement.h"
#include "usbdk/UsbTime.h"

namespace usbdk {

class UsbSingleEndedOneElement : public UsbElement {
public:
    UsbElementKind GetKind() const override { return UsbElementKind::SingleEndedOne; }
    double GetTime() const override { return time; }

    void SetTime(double value) { time = value; }

    double time = UnsetTime;
};

} // namespace usbdk
