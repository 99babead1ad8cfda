/*
 * Pairs a start-of-frame packet with two results that its producer sets separately. The element
 * has no time of its own: GetTime reads the packet's, so SetPacket also changes the element's
 * time.
 */
#pragma once

// A start-of-frame packet with its microframe index and sequence-error flag.

#include <cstdint>

#include "usbdk/UsbElement.h"
#include "usbdk/UsbPacket.h"

namespace usbdk {

class UsbStartOfFrameElement : public UsbElement {
public:
    // Values of microframe besides 0-7.
    static constexpr std::uint8_t MicroframeFullSpeed = 254;
    static constexpr std::uint8_t MicroframeRepeated = 253;
    // This is the default, so code using microframe as an index must first rule out this value and
    // the other two above 7.
    static constexpr std::uint8_t MicroframeUndetermined = 255;

    UsbElementKind GetKind() const override { return UsbElementKind::StartOfFrame; }
    double GetTime() const override { return packet.time; }

    const UsbPacket& GetPacket() const { return packet; }
    void SetPacket(const UsbPacket& value) { packet = value; }
    std::uint8_t GetMicroframe() const { return microframe; }
    void SetMicroframe(std::uint8_t value) { microframe = value; }
    bool GetSequenceError() const { return sequenceError; }
    void SetSequenceError(bool value) { sequenceError = value; }

    UsbPacket packet;
    std::uint8_t microframe = MicroframeUndetermined;
    bool sequenceError = false;
};

} // namespace usbdk
