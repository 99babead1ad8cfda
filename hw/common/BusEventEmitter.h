#pragma once

// Makes the bus-event elements of a hardware recording (reset, suspend, keep-alive, power,
// high-speed handshake, single-ended one) from tick values of the decoder's tick counter and
// hands each to the recording's sink, then releases it. A reset or suspend becomes one element
// when its end arrives, dated from the start kept until then; an end without a start is
// dropped. Owned by each capture decoder and called on its acquisition thread.

#include <cstdint>
#include <optional>

#include "usbdk/IUsbElementSink.h"
#include "usbdk/UsbElementKind.h"

class TickCounter;

namespace usbdk {
class UsbElement;
}

class BusEventEmitter {
public:
    explicit BusEventEmitter(TickCounter& ticks) : ticks_(ticks) {}

    // Takes the recording's sink (may be null: elements are then only released) and forgets
    // any reset or suspend start.
    void PrepareRecording(usbdk::IUsbElementSink* sink);

    void ResetBegins(std::uint64_t start) { resetStart_ = start; }
    void ResetEnds(std::uint64_t end);
    void SuspendBegins(std::uint64_t start) { suspendStart_ = start; }
    void SuspendEnds(std::uint64_t end);
    void KeepAlive(std::uint64_t t);
    void Power(std::uint64_t t, bool on);
    void HighSpeedHandshake(std::uint64_t t, std::uint8_t result);
    void SingleEndedOne(std::uint64_t t);

private:
    template <class Element>
    void EmitSpan(usbdk::UsbElementKind kind, std::optional<std::uint64_t>& start,
                  std::uint64_t end);
    void Emit(usbdk::UsbElement* element);

    TickCounter& ticks_;
    usbdk::IUsbElementSink* sink_ = nullptr;
    std::optional<std::uint64_t> resetStart_;
    std::optional<std::uint64_t> suspendStart_;
};
