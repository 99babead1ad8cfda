/*
 * Turns tick values into timed bus-event elements for the current sink. Point events are built and
 * passed on in one call, while a reset or suspend first waits as a stored start tick until its end
 * call supplies the duration. Both routes finish in Emit, and PrepareRecording must run before the
 * events of a recording so that they reach its sink.
 */
#include "hw/common/BusEventEmitter.h"

#include "hw/common/TickCounter.h"
#include "usbdk/UsbElements.h"

void BusEventEmitter::PrepareRecording(usbdk::IUsbElementSink* sink) {
    // Starts left open by the previous recording are dropped here; otherwise the first end of the
    // new one would produce a span reaching back into the old one.
    sink_ = sink;
    resetStart_.reset();
    suspendStart_.reset();
}

// Emits the element of a reset or suspend from its kept start to end and forgets the start.
template <class Element>
void BusEventEmitter::EmitSpan(usbdk::UsbElementKind kind, std::optional<std::uint64_t>& start,
                               std::uint64_t end) {
    // The optional tells a missing start from a start at tick 0, which is valid.
    if (!start) {
        return;
    }
    // The cast is unchecked, so kind and Element must name the same element type at each call.
    auto* span = static_cast<Element*>(usbdk::GetElementFactory().Create(kind));
    span->SetTime(ticks_.Seconds(*start));
    span->SetDuration(ticks_.Duration(*start, end));
    // start refers to the member itself, so it is cleared after both reads above. A second end
    // without a new begin then emits nothing.
    start.reset();
    Emit(span);
}

void BusEventEmitter::ResetEnds(std::uint64_t end) {
    EmitSpan<usbdk::UsbResetElement>(usbdk::UsbElementKind::Reset, resetStart_, end);
}

void BusEventEmitter::SuspendEnds(std::uint64_t end) {
    EmitSpan<usbdk::UsbSuspendElement>(usbdk::UsbElementKind::Suspend, suspendStart_, end);
}

void BusEventEmitter::KeepAlive(std::uint64_t t) {
    auto* keepAlive = static_cast<usbdk::UsbKeepAliveElement*>(
        usbdk::GetElementFactory().Create(usbdk::UsbElementKind::KeepAlive));
    keepAlive->SetTime(ticks_.Seconds(t));
    Emit(keepAlive);
}

void BusEventEmitter::Power(std::uint64_t t, bool on) {
    auto* power = static_cast<usbdk::UsbPowerElement*>(
        usbdk::GetElementFactory().Create(usbdk::UsbElementKind::Power));
    power->SetTime(ticks_.Seconds(t));
    power->SetState(on ? usbdk::UsbPowerElement::PowerOn : usbdk::UsbPowerElement::PowerOff);
    Emit(power);
}

void BusEventEmitter::HighSpeedHandshake(std::uint64_t t, std::uint8_t result) {
    auto* handshake = static_cast<usbdk::UsbHighSpeedHandshakeElement*>(
        usbdk::GetElementFactory().Create(usbdk::UsbElementKind::HighSpeedHandshake));
    handshake->SetTime(ticks_.Seconds(t));
    handshake->SetResult(result);
    Emit(handshake);
}

void BusEventEmitter::SingleEndedOne(std::uint64_t t) {
    auto* se1 = static_cast<usbdk::UsbSingleEndedOneElement*>(
        usbdk::GetElementFactory().Create(usbdk::UsbElementKind::SingleEndedOne));
    se1->SetTime(ticks_.Seconds(t));
    Emit(se1);
}

void BusEventEmitter::Emit(usbdk::UsbElement* element) {
    if (sink_ != nullptr) {
        sink_->OnElement(element);
    }
    // Released with or without a sink, so callers must not touch the element after Emit.
    element->Release();
}
