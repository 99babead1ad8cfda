/*
 * Dates a transaction by the first of its packets that has bytes, so one without a token takes the
 * time of its data.
 */
#include "usbdk/UsbTransactionElement.h"

#include <initializer_list>

namespace usbdk {

double UsbTransactionElement::GetTime() const {
    for (const UsbPacket* packet : {&token, &data, &handshake}) {
        if (packet->IsPresent()) {
            return packet->time;
        }
    }
    return UnsetTime;
}

bool UsbTransactionElement::IsEmpty() const {
    return !token.IsPresent() && !data.IsPresent() && !handshake.IsPresent();
}

} // namespace usbdk
