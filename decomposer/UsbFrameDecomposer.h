#pragma once

#include "usbdk/ChainableUsbElementSink.h"
#include "usbdk/ElementBatch.h"
#include "usbdk/UsbPacket.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>

// The sink that shows where inside a USB frame the bus is busy: every packet of a transaction
// raises the cells of one of three occupancy arrays (IN, OUT, NAKed) that span one frame (1 ms
// at low and full speed, one 125 us micro-frame at high speed), relative to the last
// start-of-frame. The recording thread feeds it through OnElement; the view calls Decay and
// CopyCells on the GUI thread.
//
// Inside an ElementBatch (the acquisition thread opens one around each transfer's decode) the
// lock is taken at the first element and kept until the batch closes: once per transfer instead
// of once per element, and the GUI thread still never sees part of a transaction. The thread
// that holds a batch must not call Decay, CopyCells or the getters.
class UsbFrameDecomposer : public usbdk::ChainableUsbElementSink,
                           private usbdk::ElementBatch::Member {
public:
    static constexpr std::size_t CellCount = 7500;
    using Cells = std::array<std::uint8_t, CellCount>;

    UsbFrameDecomposer();

    // Resets: every cell 0, frameStart 0.0.
    void Start() override;
    // Marks one element, then passes it on to next. Never allocates.
    void OnElement(usbdk::UsbElement* element) override;
    // Does nothing; the arrays keep their content.
    void Stop() override;

    // Fades every cell of the three arrays once (the view calls it every 20 ms).
    void Decay();
    // Copies inCells, outCells and nakCells into three caller buffers of CellCount bytes each.
    void CopyCells(std::uint8_t* inBuffer, std::uint8_t* outBuffer, std::uint8_t* nakBuffer);

    // Start of the current frame in seconds (the last SOF or keep-alive seen).
    double GetFrameStart();
    // The length in seconds that the cells span, by the speed of the last packet marked:
    // 0.001 (low and full speed) or 0.000125 (high speed); 0.001 before any packet is marked
    // and after a reset.
    double GetFramePeriod();

private:
    // Lets go of the lock taken for the batch.
    void CloseBatch() override;
    void MarkLocked(const usbdk::UsbElement& element);
    void ResetLocked();
    void MarkTransactionLocked(const usbdk::UsbPacket* const* packets, std::size_t count,
                               const usbdk::UsbPacket& token, const usbdk::UsbPacket& handshake);
    void MarkPacketLocked(const usbdk::UsbPacket& packet, Cells& cells);

    // lock_ serialises marking one element, a reset, one Decay and one CopyCells: the arrays and
    // frameStart are shared between the recording thread and the GUI thread.
    std::mutex lock_;
    Cells inCells;      // guarded by lock_
    Cells outCells;     // guarded by lock_
    Cells nakCells;     // guarded by lock_
    double frameStart;  // guarded by lock_
    double framePeriod; // guarded by lock_

    // True while the recording thread holds lock_ for an open batch; that thread's alone.
    bool batchLocked_ = false;
};
