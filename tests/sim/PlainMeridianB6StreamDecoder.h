#pragma once

// The family-C decoder as first written, kept as the reference of the decoder's fast paths: it
// takes the stream one word at a time and copies every record into a vector of words before it
// parses it. Tests run it beside MeridianB6StreamDecoder, which parses records where they lie
// in the transfer, and want the same elements.

#include <cstdint>
#include <cstring>
#include <vector>

#include "hw/common/BusEventEmitter.h"
#include "hw/common/HostControllerProbe.h"
#include "hw/common/TickCounter.h"
#include "hw/common/TransactionAssembler.h"
#include "usbdk/AnalyzerStatus.h"
#include "usbdk/IUsbElementSink.h"

namespace simtest {

class PlainMeridianB6StreamDecoder {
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

    PlainMeridianB6StreamDecoder(TransactionAssembler& assembler, usbdk::IUsbElementSink* sink);

    // Decodes the count / 4 whole words of one transfer; 1 to 3 trailing bytes are ignored.
    // Returns false once a record ended the recording; Status() then says why.
    bool DecodeTransfer(const std::uint8_t* bytes, std::uint32_t count);

    // The status left by the record that ended the recording; NoError when none did or when
    // the unit ended the capture itself.
    usbdk::AnalyzerStatus Status() const { return status_; }

    const TickCounter& GetTickCounter() const { return tickCounter_; }

private:
    enum RecordType : std::uint8_t {
        TimeWrap = 0,
        EndOfData = 1,
        Overflow = 2,
        SingleEndedOne = 7,
        Packet = 8,
        FlushOnly = 10,
        BusReset = 11,
        Suspend = 12,
        KeepAlive = 13,
        BusPower = 14,
        HighSpeedHandshake = 15,
    };

    bool DecodeWord(std::uint32_t word);
    bool CloseRecord(std::uint32_t nextHeader);
    bool ParseRecord(const RecordDescriptor& record, const std::uint8_t* data);
    bool HandlePacket(const RecordDescriptor& record, const std::uint8_t* data);

    TransactionAssembler& assembler_;

    bool escapePending_ = false;
    std::vector<std::uint32_t> record_;
    TickCounter tickCounter_{TicksPerSecond};
    BusEventEmitter events_{tickCounter_};
    usbdk::AnalyzerStatus status_ = usbdk::AnalyzerStatus::NoError;
};

inline PlainMeridianB6StreamDecoder::PlainMeridianB6StreamDecoder(TransactionAssembler& assembler,
                                                                  usbdk::IUsbElementSink* sink)
    : assembler_(assembler) {
    events_.PrepareRecording(sink);
    record_.reserve(1024);
}

inline bool PlainMeridianB6StreamDecoder::DecodeTransfer(const std::uint8_t* bytes,
                                                         std::uint32_t count) {
    // The unit sends whole words: a transfer of n bytes is n / 4 words, and 1 to 3 bytes after
    // the last whole word are not part of the stream.
    const std::uint8_t* p = bytes;
    const std::uint8_t* const end = bytes + (count & ~std::uint32_t{3});
    while (p < end) {
        std::uint32_t word;
        std::memcpy(&word, p, 4);
        p += 4;
        if (!escapePending_ && word != MarkerWord) {
            record_.push_back(word);
            continue;
        }
        if (!DecodeWord(word)) {
            return false;
        }
    }
    return true;
}

inline bool PlainMeridianB6StreamDecoder::DecodeWord(std::uint32_t word) {
    if (escapePending_) {
        if (word != MarkerWord && !record_.empty()) {
            if (!CloseRecord(word)) {
                return false;
            }
            record_.clear();
        }
        escapePending_ = false;
        record_.push_back(word);
    } else if (word == MarkerWord) {
        escapePending_ = true;
    } else {
        record_.push_back(word);
    }
    return true;
}

inline bool PlainMeridianB6StreamDecoder::CloseRecord(std::uint32_t nextHeader) {
    const std::uint32_t header = record_[0];
    if ((header & 0x0F) == TimeWrap) {
        tickCounter_.Add(65536);
        return true;
    }
    const std::uint32_t words = static_cast<std::uint32_t>(record_.size());
    const std::uint32_t validInLast = (nextHeader >> 6) & 3;
    RecordDescriptor descriptor;
    descriptor.type = static_cast<std::uint8_t>(header & 0x0F);
    descriptor.flags = static_cast<std::uint8_t>((header >> 8) & 0xFF);
    descriptor.tick = tickCounter_.Value() + (header >> 16);
    descriptor.length =
        words == 1 ? 0 : static_cast<std::uint16_t>((words - 1) * 4 - ((4 - validInLast) % 4));
    const std::uint8_t* data =
        words == 1 ? nullptr : reinterpret_cast<const std::uint8_t*>(record_.data() + 1);
    return ParseRecord(descriptor, data);
}

inline bool PlainMeridianB6StreamDecoder::ParseRecord(const RecordDescriptor& record,
                                                      const std::uint8_t* data) {
    const std::uint64_t t = record.tick;
    const bool flag0 = (record.flags & 1) != 0;
    switch (record.type) {
    case EndOfData:
        status_ = usbdk::AnalyzerStatus::NoError;
        return flag0;
    case Overflow:
        status_ = usbdk::AnalyzerStatus::Overflow;
        return false;
    case SingleEndedOne:
        events_.SingleEndedOne(t);
        return true;
    case Packet:
        return HandlePacket(record, data);
    case FlushOnly:
        assembler_.Flush();
        return true;
    case BusReset:
        assembler_.Flush();
        if (!flag0) {
            events_.ResetBegins(t - ResetLatencyTicks);
        } else {
            events_.ResetEnds(t);
        }
        return true;
    case Suspend:
        assembler_.Flush();
        if (!flag0) {
            events_.SuspendBegins(t - SuspendLatencyTicks);
        } else {
            events_.SuspendEnds(t);
        }
        return true;
    case KeepAlive:
        events_.KeepAlive(t);
        return true;
    case BusPower:
        events_.Power(t, flag0);
        return true;
    case HighSpeedHandshake:
        events_.HighSpeedHandshake(t, static_cast<std::uint8_t>(record.flags & 3));
        return true;
    default:
        return true;
    }
}

inline bool PlainMeridianB6StreamDecoder::HandlePacket(const RecordDescriptor& record,
                                                       const std::uint8_t* data) {
    usbdk::UsbSpeed speed = usbdk::UsbSpeed::Full;
    if ((record.flags & 1) != 0) {
        speed = usbdk::UsbSpeed::High;
    } else if ((record.flags & 2) != 0) {
        speed = usbdk::UsbSpeed::Low;
    }
    const double time = tickCounter_.Seconds(record.tick);
    assembler_.PutPacket(data, record.length, time, speed);
    if (data != nullptr && HostControllerProbe::Matches(data, record.length)) {
        status_ = usbdk::AnalyzerStatus::SameHostController;
        return false;
    }
    return true;
}

} // namespace simtest
