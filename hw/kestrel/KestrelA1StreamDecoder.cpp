#include "hw/kestrel/KestrelA1StreamDecoder.h"

#include "hw/common/RecordDelta.h"
#include "hw/common/TransactionAssembler.h"

static_assert(KestrelA1StreamDecoder::EscapeByte == EscapeRecordSplitter::Escape);

namespace {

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

} // namespace

KestrelA1StreamDecoder::KestrelA1StreamDecoder(TransactionAssembler& assembler)
    : assembler_(assembler) {}

void KestrelA1StreamDecoder::PrepareRecording(usbdk::IUsbElementSink* sink,
                                              usbdk::StatusCallback callback, void* context,
                                              StopCaptureSender* stopSender) {
    events_.PrepareRecording(sink);
    end_.PrepareRecording(callback, context, stopSender);
    splitter_.Reset();
    tickCounter_.Reset();
}

bool KestrelA1StreamDecoder::DecodeTransfer(const std::uint8_t* bytes, std::uint32_t count) {
    return splitter_.Feed(
        bytes, count, [this](std::vector<std::uint8_t>& record) { return HandleRecord(record); });
}

bool KestrelA1StreamDecoder::HandleRecord(std::vector<std::uint8_t>& record) {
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

void KestrelA1StreamDecoder::HandlePacket(std::vector<std::uint8_t>& record) {
    const std::uint8_t header = record[0];
    const std::size_t deltaBytes = TakeRecordDelta(record, WideDeltaBit, tickCounter_);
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

void KestrelA1StreamDecoder::HandleEvent(const std::vector<std::uint8_t>& record) {
    assembler_.Flush();
    TakeRecordDelta(record, WideDeltaBit, tickCounter_);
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

bool KestrelA1StreamDecoder::HandleControl(std::uint8_t header) {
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
