#pragma once

// A SPLIT token followed by the token, data and handshake of the split transaction.

#include "usbdk/UsbElement.h"
#include "usbdk/UsbPacket.h"

namespace usbdk {

class UsbSplitTransactionElement : public UsbElement {
public:
    UsbElementKind GetKind() const override { return UsbElementKind::SplitTransaction; }
    // The split packet's time, whether or not it is present.
    double GetTime() const override { return split.time; }

    const UsbPacket& GetSplit() const { return split; }
    const UsbPacket& GetToken() const { return token; }
    const UsbPacket& GetData() const { return data; }
    const UsbPacket& GetHandshake() const { return handshake; }
    void SetSplit(const UsbPacket& value) { split = value; }
    void SetToken(const UsbPacket& value) { token = value; }
    void SetData(const UsbPacket& value) { data = value; }
    void SetHandshake(const UsbPacket& value) { handshake = value; }

    UsbPacket split;
    UsbPacket token;
    UsbPacket data;
    UsbPacket handshake;
};

} // namespace usbdk
