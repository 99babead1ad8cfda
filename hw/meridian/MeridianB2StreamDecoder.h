#pragma once

// Turns the Meridian B2 capture stream into packets for the transaction assembler and bus-event
// elements for the recording's sink, recognises the records that end a recording and the
// HostControllerProbe among the captured packets. Owned by MeridianB2Analyzer and fed, transfer
// by transfer, by its acquisition thread.
//
// Stream: records framed by the escape byte 0xEC (0xEC 0xEC is a data byte 0xEC, 0xEC X starts
// a record whose header is X). Header bit 7 selects a packet (0) or an event (1) record, bit 6 an
// 8- or 16-bit delta of 60 MHz ticks; packet records carry the packet after its PID byte.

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

class MeridianB2StreamDecoder {
public:
    static constexpr std::uint8_t EscapeByte = 0xEC;
    static constexpr std::uint32_t TicksPerSecond = 60000000;
    // The unit reports a reset once it lasted 2 us and a suspend once it lasted 3 ms.
    static constexpr std::uint64_t ResetLatencyTicks = 120;
    static constexpr std::uint64_t SuspendLatencyTicks = 180000;

    explicit MeridianB2StreamDecoder(TransactionAssembler& assembler);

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
    bool HandlePacket(const std::uint8_t* record, std::size_t size, std::size_t deltaBytes);
    bool HandleEvent(std::uint8_t header);

    TransactionAssembler& assembler_;
    EscapeRecordSplitter splitter_{4096};
    TickCounter tickCounter_{TicksPerSecond};
    BusEventEmitter events_{tickCounter_};
    RecordingEndReporter end_;
};
