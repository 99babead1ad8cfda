#include "hw/common/BusEventEmitter.h"

#include "hw/common/TickCounter.h"
#include "usbdk/UsbElements.h"

void BusEventEmitter::PrepareRecording(usbdk::IUsbElementSink* sink) {
    sink_ = sink;
    resetStart_.reset();
    suspendStart_.reset();
}

void BusEventEmitter::ResetEnds(std::uint64_t end) {
    if (!resetStart_) {
        return;
    }
    auto* reset = static_cast<usbdk::UsbResetElement*>(
        usbdk::GetElementFactory().Create(usbdk::UsbElementKind::Reset));
    reset->SetTime(ticks_.Seconds(*resetStart_));
    reset->SetDuration(ticks_.Duration(*resetStart_, end));
    resetStart_.reset();
    Emit(reset);
}

void BusEventEmitter::SuspendEnds(std::uint64_t end) {
    if (!suspendStart_) {
        return;
    }
    auto* suspend = static_cast<usbdk::UsbSuspendElement*>(
        usbdk::GetElementFactory().Create(usbdk::UsbElementKind::Suspend));
    suspend->SetTime(ticks_.Seconds(*suspendStart_));
    suspend->SetDuration(ticks_.Duration(*suspendStart_, end));
    suspendStart_.reset();
    Emit(suspend);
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
    element->Release();
}
