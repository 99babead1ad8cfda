#pragma once

#include "usbdk/IUsbElementSink.h"

#include <cstdint>

namespace demo {

// PID value that marks an absent data or handshake packet in the frame script.
inline constexpr std::uint8_t NoPacket = 255;

// Generates frame frameIndex of the demonstration script into sink: a start-of-frame, then
// thirteen full-speed transactions; the third is a NAKed IN while frameIndex mod 2000 < 1000 and a
// 64-byte IN with ACK otherwise. Each element is delivered to sink and then released.
void GenerateFrame(std::uint32_t frameIndex, usbdk::IUsbElementSink& sink);

// One transaction of the script: token PID, data PID (or NoPacket), payload length, handshake
// PID (or NoPacket). Delivers it, then lets the 16 byte times of the inter-transaction gap pass.
void GenerateTransaction(std::uint8_t tokenPid, std::uint8_t dataPid, std::uint32_t payloadLength,
                         std::uint8_t handshakePid, usbdk::IUsbElementSink& sink);

} // namespace demo
