#pragma once

#include <cstdint>

#include "hw/common/UndeterminedSofList.h"
#include "usbdk/IUsbElementSink.h"
#include "usbdk/UsbPacket.h"
#include "usbdk/UsbSpeed.h"

namespace usbdk {
class UsbElement;
class UsbExtendedTransactionElement;
class UsbSplitTransactionElement;
class UsbTransactionElement;
} // namespace usbdk

// Groups the raw packets of a capture stream into transactions, split and extended-token
// transactions and numbered start-of-frame packets, and delivers them to the recording's sink
// as soon as no further packet can belong to them. Each hardware analyzer owns one; PutPacket
// and Flush run on its acquisition thread, BeginRecording and EndRecording while none runs.
// Not thread-safe.
class TransactionAssembler {
public:
    TransactionAssembler();
    ~TransactionAssembler();
    TransactionAssembler(const TransactionAssembler&) = delete;
    TransactionAssembler& operator=(const TransactionAssembler&) = delete;

    // Starts a recording that delivers to sink (not owned); discards what an earlier recording
    // left behind.
    void BeginRecording(usbdk::IUsbElementSink* sink);
    // One captured packet, PID byte first. Empty packets are ignored.
    void PutPacket(const std::uint8_t* bytes, std::uint32_t length, double time,
                   usbdk::UsbSpeed speed);
    // The same for a packet whose PID byte the decoder rebuilt: pid, then restLength bytes.
    void PutPacket(std::uint8_t pid, const std::uint8_t* rest, std::uint32_t restLength,
                   double time, usbdk::UsbSpeed speed);
    // Delivers every pending transaction; called before a bus event is emitted.
    void Flush();
    // Delivers what is pending and numbers the SOFs whose microframe is still unknown.
    void EndRecording();

private:
    void Put(usbdk::PacketBytes&& bytes, double time, usbdk::UsbSpeed speed);
    void Deliver(usbdk::UsbElement* element);
    void FlushTransaction();
    void FlushSplit();
    void FlushExtended();
    void OnSof(usbdk::UsbPacket&& packet);
    void OnToken(usbdk::UsbPacket&& packet);
    void OnData(usbdk::UsbPacket&& packet);
    void OnHandshake(usbdk::UsbPacket&& packet);
    void OnSplit(usbdk::UsbPacket&& packet);
    void OnExtendedToken(usbdk::UsbPacket&& packet);
    void OnInvalid(usbdk::UsbPacket&& packet);

    // The last SOF handled; its packet is empty before the first SOF of a recording.
    struct PreviousSof {
        usbdk::UsbPacket packet;
        std::uint8_t microframe = 255;
        bool sequenceError = false;
    };

    usbdk::IUsbElementSink* sink_ = nullptr;
    UndeterminedSofList undeterminedSofs_;
    PreviousSof previousSof_;
    usbdk::UsbTransactionElement* pendingTransaction_ = nullptr;
    usbdk::UsbSplitTransactionElement* pendingSplit_ = nullptr;
    usbdk::UsbExtendedTransactionElement* pendingExtended_ = nullptr;
    bool preSeen_ = false;
};
