#pragma once

// An EXT token, the extended-token packet carrying the sub-PID, and the handshake.

#include "usbdk/UsbElement.h"
#include "usbdk/UsbPacket.h"

namespace usbdk {

class UsbExtendedTransactionElement : public UsbElement {
public:
    UsbElementKind GetKind() const override { return UsbElementKind::ExtendedTransaction; }
    // Time of the first present packet (token, extendedToken, handshake), else UnsetTime.
    double GetTime() const override;

    const UsbPacket& GetToken() const { return token; }
    const UsbPacket& GetExtendedToken() const { return extendedToken; }
    const UsbPacket& GetHandshake() const { return handshake; }
    void SetToken(const UsbPacket& value) { token = value; }
    void SetExtendedToken(const UsbPacket& value) { extendedToken = value; }
    void SetHandshake(const UsbPacket& value) { handshake = value; }
    // True when no packet at all is present.
    bool IsEmpty() const;

    UsbPacket token;
    UsbPacket extendedToken;
    UsbPacket handshake;
};

} // namespace usbdk
