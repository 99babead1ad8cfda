#pragma once

// The escape-framed decoders (Kestrel A1 and Meridian B2) as first written, kept as the
// reference of their fast paths: every record is copied into a vector, rewritten there and then
// handled. Tests run them beside the decoders, which handle records where they lie in the
// transfer, and want the same elements.

#include <cstdint>
#include <cstring>
#include <vector>

#include "hw/common/BusEventEmitter.h"
#include "hw/common/HostControllerProbe.h"
#include "hw/common/RecordingEndReporter.h"
#include "hw/common/TickCounter.h"
#include "hw/common/TransactionAssembler.h"
#include "usbdk/IUsbElementSink.h"
#include "usbdk/StatusCallback.h"
#include "usbdk/UsbCrc.h"
#include "usbdk/UsbPid.h"

namespace simtest {

class PlainEscapeRecordSplitter {
public:
    static constexpr std::uint8_t Escape = 0xEC;

    // reserve: the record length the buffer is sized for up front.
    explicit PlainEscapeRecordSplitter(std::size_t reserve) { record_.reserve(reserve); }

    // Forgets a partly received record and a pending escape: the state at recording start.
    void Reset() {
        escapePending_ = false;
        record_.clear();
    }

    // Feeds one transfer. Each record completed goes to handle(std::vector<std::uint8_t>&),
    // which may rewrite the record in place and returns false to stop: Feed then returns false
    // and does not look at the bytes after that record.
    template <class Handler>
    bool Feed(const std::uint8_t* bytes, std::uint32_t count, Handler&& handle);

private:
    bool escapePending_ = false;
    std::vector<std::uint8_t> record_;
};

template <class Handler>
inline bool PlainEscapeRecordSplitter::Feed(const std::uint8_t* bytes, std::uint32_t count,
                                            Handler&& handle) {
    const std::uint8_t* p = bytes;
    const std::uint8_t* const end = bytes + count;
    while (p < end) {
        if (escapePending_) {
            const std::uint8_t b = *p++;
            if (b != Escape && !record_.empty()) {
                if (!handle(record_)) {
                    return false;
                }
                record_.clear();
            }
            escapePending_ = false;
            record_.push_back(b);
            continue;
        }
        // Plain bytes up to the next escape byte go to the record in one append.
        const auto* escape = static_cast<const std::uint8_t*>(std::memchr(p, Escape, end - p));
        const std::uint8_t* stop = escape != nullptr ? escape : end;
        record_.insert(record_.end(), p, stop);
        if (escape == nullptr) {
            break;
        }
        escapePending_ = true;
        p = escape + 1;
    }
    return true;
}

inline std::size_t PlainTakeRecordDelta(const std::vector<std::uint8_t>& record,
                                        std::uint8_t wideDeltaBit, TickCounter& ticks) {
    const std::size_t size = record.size();
    if ((record[0] & wideDeltaBit) != 0) {
        if (size < 3) {
            return 0;
        }
        ticks.Add(record[1] | (static_cast<std::uint32_t>(record[2]) << 8));
        return 2;
    }
    if (size < 2) {
        return 0;
    }
    ticks.Add(record[1]);
    return 1;
}

namespace plain_b2 {

class PlainMeridianB2StreamDecoder {
public:
    static constexpr std::uint8_t EscapeByte = 0xEC;
    static constexpr std::uint32_t TicksPerSecond = 60000000;
    // The unit reports a reset once it lasted 2 us and a suspend once it lasted 3 ms.
    static constexpr std::uint64_t ResetLatencyTicks = 120;
    static constexpr std::uint64_t SuspendLatencyTicks = 180000;

    explicit PlainMeridianB2StreamDecoder(TransactionAssembler& assembler);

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
    bool HandleRecord(std::vector<std::uint8_t>& record);
    bool HandlePacket(std::vector<std::uint8_t>& record, std::size_t deltaBytes);
    bool HandleEvent(std::uint8_t header);

    TransactionAssembler& assembler_;
    PlainEscapeRecordSplitter splitter_{4096};
    TickCounter tickCounter_{TicksPerSecond};
    BusEventEmitter events_{tickCounter_};
    RecordingEndReporter end_;
};

constexpr std::uint8_t EventBit = 0x80;
constexpr std::uint8_t WideDeltaBit = 0x40;
constexpr std::uint8_t Bit5 = 0x20;
constexpr std::uint8_t Bit4 = 0x10;

enum EventCode : std::uint8_t {
    BusReset = 1,
    Suspend = 2,
    KeepAlive = 3,
    BusPower = 4,
    HighSpeedHandshake = 5,
    FlushOnly = 6,
    Overflow = 9,
    SameHostController = 10,
    SingleEndedOne = 11,
    FlushOnlyToo = 14,
    EndOfCapture = 15,
};

inline PlainMeridianB2StreamDecoder::PlainMeridianB2StreamDecoder(TransactionAssembler& assembler)
    : assembler_(assembler) {}

inline void PlainMeridianB2StreamDecoder::PrepareRecording(usbdk::IUsbElementSink* sink,
                                                           usbdk::StatusCallback callback,
                                                           void* context,
                                                           StopCaptureSender* stopSender) {
    events_.PrepareRecording(sink);
    end_.PrepareRecording(callback, context, stopSender);
    splitter_.Reset();
    tickCounter_.Reset();
}

inline bool PlainMeridianB2StreamDecoder::DecodeTransfer(const std::uint8_t* bytes,
                                                         std::uint32_t count) {
    return splitter_.Feed(
        bytes, count, [this](std::vector<std::uint8_t>& record) { return HandleRecord(record); });
}

inline bool PlainMeridianB2StreamDecoder::HandleRecord(std::vector<std::uint8_t>& record) {
    const std::uint8_t header = record[0];
    const std::size_t deltaBytes = PlainTakeRecordDelta(record, WideDeltaBit, tickCounter_);
    if ((header & EventBit) == 0) {
        return HandlePacket(record, deltaBytes);
    }
    return HandleEvent(header);
}

inline bool PlainMeridianB2StreamDecoder::HandlePacket(std::vector<std::uint8_t>& record,
                                                       std::size_t deltaBytes) {
    const std::uint8_t header = record[0];
    // The packet is rebuilt in place: its PID byte takes the slot of the last delta byte (or of
    // the header), so the bytes after it need not move.
    std::size_t start = deltaBytes;
    const std::size_t recordLength = record.size() - deltaBytes; // header and packet bytes
    const std::uint8_t code = header & 0x0F;
    if (code != 0) {
        record[start] = static_cast<std::uint8_t>(((~code) << 4) | code);
    } else if (recordLength == 3 &&
               usbdk::Crc5(record.data() + start + 1, 11) == (record[start + 2] >> 3)) {
        record[start] = usbdk::Pid::Ext;
    } else {
        start += 1; // the packet follows as captured, its own PID byte first
    }
    usbdk::UsbSpeed speed = usbdk::UsbSpeed::Full;
    if ((header & Bit4) != 0) {
        speed = usbdk::UsbSpeed::High;
    } else if ((header & Bit5) != 0) {
        speed = usbdk::UsbSpeed::Low;
    }
    const double time = tickCounter_.Seconds(tickCounter_.Value());
    const std::uint32_t length = static_cast<std::uint32_t>(record.size() - start);
    const std::uint8_t* packet = length > 0 ? record.data() + start : nullptr;
    assembler_.PutPacket(packet, length, time, speed);
    if (HostControllerProbe::Matches(packet, length)) {
        end_.End(usbdk::AnalyzerStatus::SameHostController);
        return false;
    }
    return true;
}

inline bool PlainMeridianB2StreamDecoder::HandleEvent(std::uint8_t header) {
    const std::uint64_t t = tickCounter_.Value();
    const bool bit5 = (header & Bit5) != 0;
    switch (header & 0x0F) {
    case BusReset:
        assembler_.Flush();
        if (bit5) {
            events_.ResetBegins(t - ResetLatencyTicks);
        } else {
            events_.ResetEnds(t);
        }
        return true;
    case Suspend:
        assembler_.Flush();
        if (bit5) {
            events_.SuspendBegins(t - SuspendLatencyTicks);
        } else {
            events_.SuspendEnds(t);
        }
        return true;
    case KeepAlive:
        events_.KeepAlive(t);
        return true;
    case BusPower:
        events_.Power(t, bit5);
        return true;
    case HighSpeedHandshake:
        assembler_.Flush();
        events_.HighSpeedHandshake(t, static_cast<std::uint8_t>((header >> 4) & 3));
        return true;
    case FlushOnly:
    case FlushOnlyToo:
        assembler_.Flush();
        return true;
    case Overflow:
        end_.End(usbdk::AnalyzerStatus::Overflow);
        return false;
    case SameHostController:
        end_.End(usbdk::AnalyzerStatus::SameHostController);
        return false;
    case SingleEndedOne:
        events_.SingleEndedOne(t);
        return true;
    case EndOfCapture:
        if ((header & Bit4) != 0) {
            return true;
        }
        end_.End(usbdk::AnalyzerStatus::NoError);
        return false;
    default:
        return true;
    }
}

} // namespace plain_b2
using plain_b2::PlainMeridianB2StreamDecoder;

namespace plain_a1 {

class PlainKestrelA1StreamDecoder {
public:
    static constexpr std::uint8_t EscapeByte = 0xEC;
    static constexpr std::uint32_t TicksPerSecond = 48000000;
    // The unit reports the start of a reset or suspend, and a power change, 2 us late.
    static constexpr std::uint64_t EventLatencyTicks = 96;

    explicit PlainKestrelA1StreamDecoder(TransactionAssembler& assembler);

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
    bool HandleRecord(std::vector<std::uint8_t>& record);
    void HandlePacket(std::vector<std::uint8_t>& record);
    void HandleEvent(const std::vector<std::uint8_t>& record);
    bool HandleControl(std::uint8_t header);

    TransactionAssembler& assembler_;
    PlainEscapeRecordSplitter splitter_{512};
    TickCounter tickCounter_{TicksPerSecond};
    BusEventEmitter events_{tickCounter_};
    RecordingEndReporter end_;
};

constexpr std::uint8_t ClassMask = 0xC0;
constexpr std::uint8_t PacketClass = 0x00;
constexpr std::uint8_t EventClass = 0x40;
constexpr std::uint8_t ControlClass = 0xC0;
constexpr std::uint8_t WideDeltaBit = 0x20;
constexpr std::uint8_t LowSpeedBit = 0x10;
constexpr std::uint8_t FullPidCode = 0x0F;

constexpr std::uint8_t TimeWrapRecord = 0xC0;
constexpr std::uint8_t SameHostControllerRecord = 0xCB;
constexpr std::uint8_t OverflowRecord = 0xFF;

enum EventCode : std::uint8_t {
    ResetBegins = 1,
    ResetEnds = 2,
    SuspendBegins = 5,
    SuspendEnds = 6,
    KeepAlive = 7,
    PowerOn = 8,
    PowerOff = 9,
};

inline PlainKestrelA1StreamDecoder::PlainKestrelA1StreamDecoder(TransactionAssembler& assembler)
    : assembler_(assembler) {}

inline void PlainKestrelA1StreamDecoder::PrepareRecording(usbdk::IUsbElementSink* sink,
                                                          usbdk::StatusCallback callback,
                                                          void* context,
                                                          StopCaptureSender* stopSender) {
    events_.PrepareRecording(sink);
    end_.PrepareRecording(callback, context, stopSender);
    splitter_.Reset();
    tickCounter_.Reset();
}

inline bool PlainKestrelA1StreamDecoder::DecodeTransfer(const std::uint8_t* bytes,
                                                        std::uint32_t count) {
    return splitter_.Feed(
        bytes, count, [this](std::vector<std::uint8_t>& record) { return HandleRecord(record); });
}

inline bool PlainKestrelA1StreamDecoder::HandleRecord(std::vector<std::uint8_t>& record) {
    const std::uint8_t header = record[0];
    switch (header & ClassMask) {
    case PacketClass:
        HandlePacket(record);
        return true;
    case EventClass:
        HandleEvent(record);
        return true;
    case ControlClass:
        return HandleControl(header);
    default:
        return true;
    }
}

inline void PlainKestrelA1StreamDecoder::HandlePacket(std::vector<std::uint8_t>& record) {
    const std::uint8_t header = record[0];
    const std::size_t deltaBytes = PlainTakeRecordDelta(record, WideDeltaBit, tickCounter_);
    // The packet is rebuilt in place: its PID byte takes the slot of the last delta byte (or of
    // the header), so the bytes after it need not move.
    std::size_t start = deltaBytes;
    const std::uint8_t code = header & 0x0F;
    if (code == FullPidCode) {
        start = deltaBytes + 1;
    } else {
        record[start] = static_cast<std::uint8_t>(((~code) << 4) | code);
    }
    const usbdk::UsbSpeed speed =
        (header & LowSpeedBit) != 0 ? usbdk::UsbSpeed::Low : usbdk::UsbSpeed::Full;
    const double time = tickCounter_.Seconds(tickCounter_.Value());
    const std::uint32_t length = static_cast<std::uint32_t>(record.size() - start);
    assembler_.PutPacket(length > 0 ? record.data() + start : nullptr, length, time, speed);
}

inline void PlainKestrelA1StreamDecoder::HandleEvent(const std::vector<std::uint8_t>& record) {
    assembler_.Flush();
    PlainTakeRecordDelta(record, WideDeltaBit, tickCounter_);
    const std::uint64_t t = tickCounter_.Value();
    switch (record[0] & 0x1F) {
    case ResetBegins:
        events_.ResetBegins(t - EventLatencyTicks);
        break;
    case ResetEnds:
        events_.ResetEnds(t);
        break;
    case SuspendBegins:
        events_.SuspendBegins(t - EventLatencyTicks);
        break;
    case SuspendEnds:
        events_.SuspendEnds(t);
        break;
    case KeepAlive:
        events_.KeepAlive(t);
        break;
    case PowerOn:
    case PowerOff:
        events_.Power(t - EventLatencyTicks, (record[0] & 0x1F) == PowerOn);
        break;
    default:
        break;
    }
}

inline bool PlainKestrelA1StreamDecoder::HandleControl(std::uint8_t header) {
    switch (header) {
    case TimeWrapRecord:
        tickCounter_.Add(65536);
        return true;
    case SameHostControllerRecord:
        end_.End(usbdk::AnalyzerStatus::SameHostController);
        return false;
    case OverflowRecord:
        end_.End(usbdk::AnalyzerStatus::Overflow);
        return false;
    default:
        return true;
    }
}

} // namespace plain_a1
using plain_a1::PlainKestrelA1StreamDecoder;

} // namespace simtest
