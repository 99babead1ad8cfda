#pragma once

// Turns the Kestrel A1 capture stream into packets for the transaction assembler and bus-event
// elements for the recording's sink, and recognises the stream records that end a recording.
// Owned by KestrelA1Analyzer and fed, transfer by transfer, by its acquisition thread.
//
// Stream: records framed by the escape byte 0xEC (0xEC 0xEC is a data byte 0xEC, 0xEC X starts
// a record whose header is X). The header's bits 7-6 select a packet (00), an event (01) or a
// control record (11); packet and event records carry an 8- or 16-bit delta of 48 MHz ticks.

#include <cstddef>
#include <cstdint>

#include "hw/common/BusEventEmitter.h"
#include "hw/common/EscapeRecordSplitter.h"
#include "hw/common/RecordingEndReporter.h"
#include "hw/common/TickCounter.h"
#include "usbdk/IUsbElementSink.h"
#include "usbdk/StatusCallback.h"

class StopCaptureSender;
class TransactionAssembler;

class KestrelA1StreamDecoder {
public:
    static constexpr std::uint8_t EscapeByte = 0xEC;
    static constexpr std::uint32_t TicksPerSecond = 48000000;
    // The unit reports the start of a reset or suspend, and a power change, 2 us late.
    static constexpr std::uint64_t EventLatencyTicks = 96;

    explicit KestrelA1StreamDecoder(TransactionAssembler& assembler);

    // Resets the state for a new recording and takes the recording's sink, its status callback
    // with context (either may be null) and the unit's stop-capture request (may be null when no
    // unit is attached).
    void PrepareRecording(usbdk::IUsbElementSink* sink, usbdk::StatusCallback callback,
                          void* context, StopCaptureSender* stopSender);

    // Decodes one completed transfer. Returns false once a record ended the recording; the bytes
    // after that record are not looked at. A CPnpException of the stop-capture request passes.
    bool DecodeTransfer(const std::uint8_t* bytes, std::uint32_t count);

    const TickCounter& GetTickCounter() const { return tickCounter_; }

private:
    bool HandleRecord(const std::uint8_t* record, std::size_t size);
    void HandlePacket(const std::uint8_t* record, std::size_t size);
    void HandleEvent(const std::uint8_t* record, std::size_t size);
    bool HandleControl(std::uint8_t header);

    TransactionAssembler& assembler_;
    EscapeRecordSplitter splitter_{512};
    TickCounter tickCounter_{TicksPerSecond};
    BusEventEmitter events_{tickCounter_};
    RecordingEndReporter end_;
};
