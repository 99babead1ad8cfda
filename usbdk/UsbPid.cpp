/*
 * Sorts a PID byte into its category by matching all eight bits, so a known low nibble with a
 * wrong high nibble is Invalid. Pre needs no label because it has the same value as Err.
 */
#include "usbdk/UsbPid.h"

namespace usbdk {

PacketCategory CategoryOfPid(std::uint8_t pid) {
    switch (pid) {
    case Pid::Sof:
        return PacketCategory::Sof;
    case Pid::Out:
    case Pid::In:
    case Pid::Setup:
    case Pid::Ping:
    case Pid::Ext:
        return PacketCategory::Token;
    case Pid::Data0:
    case Pid::Data1:
    case Pid::Data2:
    case Pid::MData:
        return PacketCategory::Data;
    case Pid::Ack:
    case Pid::Nak:
    case Pid::Stall:
    case Pid::Nyet:
    case Pid::Err:
        return PacketCategory::Handshake;
    case Pid::Split:
        return PacketCategory::Split;
    default:
        return PacketCategory::Invalid;
    }
}

} // namespace usbdk
