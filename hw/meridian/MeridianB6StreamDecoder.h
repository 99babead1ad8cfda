#pragma once

// Turns the Meridian B6 capture stream into packets for the transaction assembler and bus-event
// elements for the recording's sink. Created by the family-C acquisition thread for one
// recording. Unlike the family-B decoder it neither reports status nor talks to the unit: the
// record that ends the recording leaves its status here for the thread to report.
//
// Stream: 32-bit little-endian words framed by the marker word 0xEC5810CE (marker marker is a
// data word equal to the marker, marker W starts a record whose header is W). The header holds
// the record type, flags, the low 16 bits of the record's 60 MHz tick value and the number of
// valid bytes in the last word of the record before.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "hw/common/BusEventEmitter.h"
#include "hw/common/TickCounter.h"
#include "usbdk/AnalyzerStatus.h"
#include "usbdk/IUsbElementSink.h"

class TransactionAssembler;

class MeridianB6StreamDecoder {
public:
    static constexpr std::uint32_t MarkerWord = 0xEC5810CE;
    static constexpr std::uint32_t TicksPerSecond = 60000000;
    static constexpr std::uint64_t ResetLatencyTicks = 120;
    static constexpr std::uint64_t SuspendLatencyTicks = 180000;

    // What the framer hands the parser for one record.
    struct RecordDescriptor {
        std::uint16_t length; // data bytes
        std::uint8_t type;
        std::uint8_t flags;
        std::uint64_t tick;
    };

    MeridianB6StreamDecoder(TransactionAssembler& assembler, usbdk::IUsbElementSink* sink);

    // Decodes the count / 4 whole words of one transfer; 1 to 3 trailing bytes are ignored.
    // Returns false once a record ended the recording; Status() then says why.
    bool DecodeTransfer(const std::uint8_t* bytes, std::uint32_t count);

    // The status left by the record that ended the recording; NoError when none did or when
    // the unit ended the capture itself.
    usbdk::AnalyzerStatus Status() const { return status_; }

    const TickCounter& GetTickCounter() const { return tickCounter_; }

private:
    // Appends stream bytes (whole words) to the record being collected.
    void Collect(const std::uint8_t* begin, const std::uint8_t* end);
    // Parses the record of `bytes` bytes (whole words, header first) that nextHeader follows.
    bool CloseRecord(const std::uint8_t* record, std::size_t bytes, std::uint32_t nextHeader);
    bool ParseRecord(const RecordDescriptor& record, const std::uint8_t* data);
    bool HandlePacket(const RecordDescriptor& record, const std::uint8_t* data);

    TransactionAssembler& assembler_;

    bool escapePending_ = false;
    // The words of a record that began in an earlier transfer (or holds a doubled marker), as
    // they lie in the stream.
    std::vector<std::uint8_t> record_;
    TickCounter tickCounter_{TicksPerSecond};
    BusEventEmitter events_{tickCounter_};
    usbdk::AnalyzerStatus status_ = usbdk::AnalyzerStatus::NoError;
};
