#pragma once

// A packet delivered on its own because it belongs to no transaction.

#include "usbdk/UsbElement.h"
#include "usbdk/UsbPacket.h"

namespace usbdk {

class UsbPacketElement : public UsbElement {
public:
    UsbElementKind GetKind() const override { return UsbElementKind::Packet; }
    double GetTime() const override { return packet.time; }

    const UsbPacket& GetPacket() const { return packet; }
    void SetPacket(const UsbPacket& value) { packet = value; }

    UsbPacket packet;
};

} // namespace usbdk
