#include "hw/meridian/MeridianB2StreamDecoder.h"

#include "hw/common/HostControllerProbe.h"
#include "hw/common/RecordDelta.h"
#include "hw/common/TransactionAssembler.h"
#include "usbdk/UsbCrc.h"
#include "usbdk/UsbPid.h"

static_assert(MeridianB2StreamDecoder::EscapeByte == EscapeRecordSplitter::Escape);

namespace {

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

} // namespace

MeridianB2StreamDecoder::MeridianB2StreamDecoder(TransactionAssembler& assembler)
    : assembler_(assembler) {}

void MeridianB2StreamDecoder::PrepareRecording(usbdk::IUsbElementSink* sink,
                                               usbdk::StatusCallback callback, void* context,
                                               StopCaptureSender* stopSender) {
    events_.PrepareRecording(sink);
    end_.PrepareRecording(callback, context, stopSender);
    splitter_.Reset();
    tickCounter_.Reset();
}

bool MeridianB2StreamDecoder::DecodeTransfer(const std::uint8_t* bytes, std::uint32_t count) {
    return splitter_.Feed(
        bytes, count, [this](std::vector<std::uint8_t>& record) { return HandleRecord(record); });
}

bool MeridianB2StreamDecoder::HandleRecord(std::vector<std::uint8_t>& record) {
    const std::uint8_t header = record[0];
    const std::size_t deltaBytes = TakeRecordDelta(record, WideDeltaBit, tickCounter_);
    if ((header & EventBit) == 0) {
        return HandlePacket(record, deltaBytes);
    }
    return HandleEvent(header);
}

bool MeridianB2StreamDecoder::HandlePacket(std::vector<std::uint8_t>& record,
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

bool MeridianB2StreamDecoder::HandleEvent(std::uint8_t header) {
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
