#pragma once

// Turns the bus events of a capture file into the kit's bus-event elements, for the replay
// analyzer to deliver at their times beside the packets.
//
// - Bus reset: a span from the SE0 line state that the reset event follows (the reset event's
//   own time when no SE0 came before it) to the first sign that the bus left SE0: a J, K, SE1
//   or chirp line state, an attach, a keep-alive, a resume, a packet or another reset. It is
//   delivered when that end arrives, as the hardware decoders do.
// - Suspend: a span from the suspend event to the resume, reset, packet or keep-alive that
//   ends it.
// - Low-speed keep-alive: a keep-alive element. VBUS valid / invalid: a power element, on / off.
// - High-speed detection: the host's chirp ending the handshake gives a handshake element;
//   its result has bit 1 set (host chirp seen) and bit 0 when the device's chirp was seen
//   since the last reset.
// - SE1: a single-ended-one element.
// - Capture start and speed changes set the speed of the packets that follow (Speed()).
// - Every other event gives nothing; a text like "Folded 12 empty frames" only says that
//   SOF-only frames were left out of the file, which is no fault.
// A span still open at the end of the file is delivered by Finish, up to the file's last time.

#include <optional>
#include <vector>

#include "capture/CaptureFileReader.h"
#include "usbdk/UsbElement.h"
#include "usbdk/UsbSpeed.h"

namespace capture {

class BusEventElements {
public:
    // An event record at `time` (seconds on the replay's time base). Appends the elements to
    // deliver now, each created with count 1 for the caller to hand on and release.
    void OnEvent(const CaptureRecord& event, double time, std::vector<usbdk::UsbElement*>& out);
    // A packet at `time`: ends a reset or suspend in progress. Call before delivering it.
    void OnPacket(double time, std::vector<usbdk::UsbElement*>& out);
    // The end of the file; `time` is its last record's time.
    void Finish(double time, std::vector<usbdk::UsbElement*>& out);

    // The speed the capture-start and speed events set; NotSet before any (or after an
    // automatic one).
    usbdk::UsbSpeed Speed() const { return speed_; }

private:
    void EndSpans(double time, std::vector<usbdk::UsbElement*>& out);

    usbdk::UsbSpeed speed_ = usbdk::UsbSpeed::NotSet;
    std::optional<double> se0Since_;   // the bus has been in SE0 since then
    std::optional<double> resetStart_; // a reset in progress
    std::optional<double> suspendStart_;
    bool deviceChirp_ = false;
};

} // namespace capture
