/*
 * Plays one frame of fixed bus traffic into a sink, building each element, delivering it and
 * releasing it before the next is begun. Packets take their times from the shared SimulatedClock,
 * which TimedPacket moves on, so the order in which packets are made is the order of their times.
 * The start-of-frame therefore comes first, because it also resets that clock. One sink call is
 * made per element, on the caller's thread.
 */
#include "demo/DemonstrationFrame.h"

#include "demo/DemonstrationPayload.h"
#include "demo/SimulatedClock.h"
#include "usbdk/PacketBuilders.h"
#include "usbdk/UsbElementFactory.h"
#include "usbdk/UsbPid.h"
#include "usbdk/UsbStartOfFrameElement.h"
#include "usbdk/UsbTransactionElement.h"

#include <algorithm>

namespace demo {

namespace {

// 16 byte times at 12 Mb/s (16 / 1 500 000 s) after every transaction.
constexpr double TransactionGap = 1.0666666666666667e-05;

void GenerateStartOfFrame(usbdk::IUsbElementSink& sink) {
    // Reset before TimedPacket reads the clock, so the start-of-frame itself is stamped 0.0.
    SimulatedClock = 0.0;
    auto* sof = static_cast<usbdk::UsbStartOfFrameElement*>(
        usbdk::GetElementFactory().Create(usbdk::UsbElementKind::StartOfFrame));
    sof->packet = TimedPacket(usbdk::MakeSofPacket(0));
    sink.OnElement(sof);
    sof->Release();
}

} // namespace

void GenerateTransaction(std::uint8_t tokenPid, std::uint8_t dataPid, std::uint32_t payloadLength,
                         std::uint8_t handshakePid, usbdk::IUsbElementSink& sink) {
    auto* transaction = static_cast<usbdk::UsbTransactionElement*>(
        usbdk::GetElementFactory().Create(usbdk::UsbElementKind::Transaction));
    // Token, data and handshake must be made in this order, since each call stamps its packet and
    // then advances the clock.
    transaction->token = TimedPacket(usbdk::MakeTokenPacket(tokenPid, 0, 0));
    if (dataPid != NoPacket) {
        // Keeps MakeDataPacket inside the payload array: a request for 300 bytes yields 256.
        const std::uint32_t length =
            std::min<std::uint32_t>(payloadLength, DemonstrationPayloadSize);
        transaction->data =
            TimedPacket(usbdk::MakeDataPacket(dataPid, DemonstrationPayload.data(), length));
    }
    if (handshakePid != NoPacket) {
        transaction->handshake = TimedPacket(usbdk::MakeHandshakePacket(handshakePid));
    }
    sink.OnElement(transaction);
    // Adds to the gap TimedPacket has already left after the last packet.
    SimulatedClock += TransactionGap;
    transaction->Release();
}

void GenerateFrame(std::uint32_t frameIndex, usbdk::IUsbElementSink& sink) {
    using namespace usbdk::Pid;
    GenerateStartOfFrame(sink);
    GenerateTransaction(In, Data0, 256, NoPacket, sink);
    GenerateTransaction(Out, Data0, 128, NoPacket, sink);
    // Frames 0 to 999 take the NAK, 1000 to 1999 the data, and frame 2000 starts over with the
    // NAK.
    if (frameIndex % 2000 < 1000) {
        GenerateTransaction(In, NoPacket, 0, Nak, sink);
    } else {
        GenerateTransaction(In, Data0, 64, Ack, sink);
    }
    for (int pair = 0; pair < 5; ++pair) {
        GenerateTransaction(Out, Data0, 32, Ack, sink);
        GenerateTransaction(In, Data0, 64, Ack, sink);
    }
}

} // namespace demo
