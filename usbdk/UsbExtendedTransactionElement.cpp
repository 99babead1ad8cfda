/*
 * Derives an extended transaction's time and emptiness from its three packets; a packet counts
 * once it has a byte, even if its own time is UnsetTime.
 */
#include "usbdk/UsbExtendedTransactionElement.h"

#include <initializer_list>

namespace usbdk {

double UsbExtendedTransactionElement::GetTime() const {
    for (const UsbPacket* packet : {&token, &extendedToken, &handshake}) {
        if (packet->IsPresent()) {
            return packet->time;
        }
    }
    return UnsetTime;
}

bool UsbExtendedTransactionElement::IsEmpty() const {
    return !token.IsPresent() && !extendedToken.IsPresent() && !handshake.IsPresent();
}

} // namespace usbdk
