/*
 * Keeps a little state between records (when SE0 began, where a reset or suspend started, whether
 * the device chirped) and appends elements to the caller's vector once they are complete. An event
 * passes through three steps in OnEvent: speed events stop at the first, signs of a bus out of SE0
 * close open spans in the second, and the switch then handles the event itself. Packets and the
 * end of the file close spans through the same EndSpans, so calls must come in record order.
 */
#include "capture/BusEventElements.h"

#include "capture/BusEventSpeed.h"
#include "usbdk/UsbElements.h"

namespace capture {

namespace {

// The cast is unchecked: `Element` must be the class the factory creates for `kind`.
template <class Element>
Element* Make(usbdk::UsbElementKind kind, double time) {
    auto* element = static_cast<Element*>(usbdk::GetElementFactory().Create(kind));
    element->SetTime(time);
    return element;
}

// Clears `start` after use, so a span is delivered once and a call with nothing open does nothing.
template <class Element>
void EmitSpan(usbdk::UsbElementKind kind, std::optional<double>& start, double end,
              std::vector<usbdk::UsbElement*>& out) {
    if (!start) {
        return;
    }
    auto* span = Make<Element>(kind, *start);
    // A file's times may go backwards; a span never gets a negative length.
    span->SetDuration(end > *start ? end - *start : 0.0);
    start.reset();
    out.push_back(span);
}

// Events that show the bus out of SE0 (and, but for the chirps, out of suspend).
bool LeavesSe0(BusEventCode code) {
    switch (code) {
    case BusEventCode::ChirpJ:
    case BusEventCode::ChirpK:
    case BusEventCode::ChirpSe1:
    case BusEventCode::LowSpeedJ:
    case BusEventCode::LowSpeedK:
    case BusEventCode::FullSpeedJ:
    case BusEventCode::FullSpeedK:
    case BusEventCode::Se1:
    case BusEventCode::LowSpeedAttach:
    case BusEventCode::FullSpeedAttach:
    case BusEventCode::DeviceChirpValid:
    case BusEventCode::HostChirpValid:
    case BusEventCode::Resume:
    case BusEventCode::LowSpeedKeepAlive:
        return true;
    // BusReset also lands here, because its case in OnEvent still needs the SE0 time that a true
    // result would clear.
    default:
        return false;
    }
}

} // namespace

// OnEvent calls this before it opens a reset or suspend, so at most one of the two is open here.
void BusEventElements::EndSpans(double time, std::vector<usbdk::UsbElement*>& out) {
    EmitSpan<usbdk::UsbResetElement>(usbdk::UsbElementKind::Reset, resetStart_, time, out);
    EmitSpan<usbdk::UsbSuspendElement>(usbdk::UsbElementKind::Suspend, suspendStart_, time, out);
}

void BusEventElements::OnEvent(const CaptureRecord& event, double time,
                               std::vector<usbdk::UsbElement*>& out) {
    const BusEventCode code = event.event;
    if (const auto speed = SpeedOfEvent(code)) {
        speed_ = *speed;
        return;
    }
    // Done before the switch, so a keep-alive that ends a suspend is appended after the suspend's
    // element.
    if (LeavesSe0(code)) {
        se0Since_.reset();
        EndSpans(time, out);
    }
    switch (code) {
    case BusEventCode::LineStateSe0:
        // A repeated SE0 keeps the first time, from which a reset is measured.
        if (!se0Since_) {
            se0Since_ = time;
        }
        break;
    case BusEventCode::BusReset:
        EndSpans(time, out);
        // With SE0 at 1.000 s and the reset event at 1.003 s, the span starts at 1.000 s.
        resetStart_ = se0Since_.value_or(time);
        deviceChirp_ = false;
        break;
    case BusEventCode::Suspend:
        EndSpans(time, out);
        suspendStart_ = time;
        break;
    case BusEventCode::LowSpeedKeepAlive:
        out.push_back(Make<usbdk::UsbKeepAliveElement>(usbdk::UsbElementKind::KeepAlive, time));
        break;
    case BusEventCode::VbusValid:
    case BusEventCode::VbusInvalid: {
        auto* power = Make<usbdk::UsbPowerElement>(usbdk::UsbElementKind::Power, time);
        power->SetState(code == BusEventCode::VbusValid ? usbdk::UsbPowerElement::PowerOn
                                                        : usbdk::UsbPowerElement::PowerOff);
        out.push_back(power);
        break;
    }
    case BusEventCode::DeviceChirpValid:
        deviceChirp_ = true;
        break;
    case BusEventCode::HostChirpValid: {
        auto* handshake = Make<usbdk::UsbHighSpeedHandshakeElement>(
            usbdk::UsbElementKind::HighSpeedHandshake, time);
        // 2 | 1 = 3 when the device chirped, else 2.
        handshake->SetResult(static_cast<std::uint8_t>(2 | (deviceChirp_ ? 1 : 0)));
        out.push_back(handshake);
        break;
    }
    case BusEventCode::Se1:
        out.push_back(
            Make<usbdk::UsbSingleEndedOneElement>(usbdk::UsbElementKind::SingleEndedOne, time));
        break;
    default:
        break;
    }
}

void BusEventElements::OnPacket(double time, std::vector<usbdk::UsbElement*>& out) {
    // Without this, a later reset could be dated back to an SE0 from before the packet.
    se0Since_.reset();
    if (resetStart_ || suspendStart_) {
        EndSpans(time, out);
    }
}

void BusEventElements::Finish(double time, std::vector<usbdk::UsbElement*>& out) {
    EndSpans(time, out);
    se0Since_.reset();
}

} // namespace capture
