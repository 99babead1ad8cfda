#pragma once

// Builders of elements and packets for the decomposer tests.

#include "decomposer/UsbFrameDecomposer.h"
#include "usbdk/PacketBuilders.h"
#include "usbdk/UsbElementFactory.h"
#include "usbdk/UsbElements.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace decomposertest {

struct ReleaseElement {
    void operator()(usbdk::UsbElement* element) const { element->Release(); }
};
template <typename T>
using ElementPtr = std::unique_ptr<T, ReleaseElement>;

template <typename T>
ElementPtr<T> Make(usbdk::UsbElementKind kind) {
    return ElementPtr<T>(static_cast<T*>(usbdk::GetElementFactory().Create(kind)));
}

// A packet of length bytes, pid first and zeros after; length 0 gives an absent packet.
inline usbdk::UsbPacket Packet(std::uint8_t pid, std::uint32_t length, double time,
                               usbdk::UsbSpeed speed = usbdk::UsbSpeed::Full,
                               bool extended = false) {
    if (length == 0) {
        return usbdk::UsbPacket();
    }
    std::vector<std::uint8_t> bytes(length, 0);
    bytes[0] = pid;
    return usbdk::CreatePacket(bytes.data(), length, time, speed, extended);
}

inline ElementPtr<usbdk::UsbTransactionElement>
Transaction(usbdk::UsbPacket token, usbdk::UsbPacket data, usbdk::UsbPacket handshake) {
    auto t = Make<usbdk::UsbTransactionElement>(usbdk::UsbElementKind::Transaction);
    t->token = std::move(token);
    t->data = std::move(data);
    t->handshake = std::move(handshake);
    return t;
}

// Time, in seconds, of the start of cell index cell (fractions allowed) in a frame of period.
inline double AtCell(double cell, double period = 0.001) {
    return cell * period / 7500.0;
}

struct Snapshot {
    UsbFrameDecomposer::Cells in{};
    UsbFrameDecomposer::Cells out{};
    UsbFrameDecomposer::Cells nak{};
};

inline Snapshot Copy(UsbFrameDecomposer& decomposer) {
    Snapshot s;
    decomposer.CopyCells(s.in.data(), s.out.data(), s.nak.data());
    return s;
}

} // namespace decomposertest
