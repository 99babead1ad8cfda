#pragma once

// The token, data and handshake packets of one non-split transaction; any may be absent.

#include "usbdk/UsbElement.h"
#include "usbdk/UsbPacket.h"

namespace usbdk {

class UsbTransactionElement : public UsbElement {
public:
    UsbElementKind GetKind() const override { return UsbElementKind::Transaction; }
    // Time of the first present packet (token, data, handshake), else UnsetTime.
    double GetTime() const override;

    const UsbPacket& GetToken() const { return token; }
    const UsbPacket& GetData() const { return data; }
    const UsbPacket& GetHandshake() const { return handshake; }
    void SetToken(const UsbPacket& value) { token = value; }
    void SetData(const UsbPacket& value) { data = value; }
    void SetHandshake(const UsbPacket& value) { handshake = value; }
    // True when no packet at all is present.
    bool IsEmpty() const;

    UsbPacket token;
    UsbPacket data;
    UsbPacket handshake;
};

} // namespace usbdk
