#pragma once

// A low-speed keep-alive signal; at low speed it marks the start of a frame.

#include "usbdk/UsbElement.h"
#include "usbdk/UsbTime.h"

namespace usbdk {

class UsbKeepAliveElement : public UsbElement {
public:
    UsbElementKind GetKind() const override { return UsbElementKind::KeepAlive; }
    double GetTime() const override { return time; }

    void SetTime(double value) { time = value; }

    double time = UnsetTime;
};

} // namespace usbdk
