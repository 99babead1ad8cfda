/*
 * Splits each transfer into escape-framed records and routes them by the top two header bits.
 * Packets go to the assembler, bus events to the emitter, and control records advance the clock,
 * end the recording or are ignored. The handlers share one tick counter that holds the running sum
 * of deltas, so records must be handled in stream order and each delta added before the time is
 * read. PrepareRecording comes before a recording's first transfer, because it resets the splitter
 * and the counter.
 */
#include "hw/kestrel/KestrelA1StreamDecoder.h"

#include "hw/common/RecordDelta.h"
#include "hw/common/TransactionAssembler.h"

// The splitter frames on its own constant; the build stops if the two escape values ever differ.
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
    return splitter_.Feed(bytes, count, [this](const std::uint8_t* record, std::size_t size) {
        return HandleRecord(record, size);
    });
}

bool KestrelA1StreamDecoder::HandleRecord(const std::uint8_t* record, std::size_t size) {
    const std::uint8_t header = record[0];
    switch (header & ClassMask) {
    case PacketClass:
        HandlePacket(record, size);
        return true;
    case EventClass:
        HandleEvent(record, size);
        return true;
    case ControlClass:
        return HandleControl(header);
    // Headers 0x80 to 0xBF have no handler: the record is skipped and decoding goes on.
    default:
        return true;
    }
}

void KestrelA1StreamDecoder::HandlePacket(const std::uint8_t* record, std::size_t size) {
    const std::uint8_t header = record[0];
    const std::size_t deltaBytes = TakeRecordDelta(record, size, WideDeltaBit, tickCounter_);
    // The packet's PID byte takes the place of the last delta byte (or of the header): the
    // packet is that byte and the bytes after it, read where they lie.
    const std::uint8_t* const rest = record + deltaBytes + 1;
    // Relies on deltaBytes being smaller than size; the unsigned subtraction would wrap otherwise.
    const auto restLength = static_cast<std::uint32_t>(size - deltaBytes - 1);
    const std::uint8_t code = header & 0x0F;
    const usbdk::UsbSpeed speed =
        (header & LowSpeedBit) != 0 ? usbdk::UsbSpeed::Low : usbdk::UsbSpeed::Full;
    const double time = tickCounter_.Seconds(tickCounter_.Value());
    if (code == FullPidCode) {
        // The packet follows as captured, its own PID byte first.
        assembler_.PutPacket(restLength > 0 ? rest : nullptr, restLength, time, speed);
    } else {
        // A USB PID byte holds the complement of its code in the high nibble, so the byte is
        // rebuilt from the four code bits: code 0x9 (IN) gives 0x60 | 0x09 = 0x69.
        assembler_.PutPacket(static_cast<std::uint8_t>(((~code) << 4) | code), rest, restLength,
                             time, speed);
    }
}

void KestrelA1StreamDecoder::HandleEvent(const std::uint8_t* record, std::size_t size) {
    assembler_.Flush();
    // The delta is taken even for codes the switch ignores; without it every later time would be
    // too early.
    TakeRecordDelta(record, size, WideDeltaBit, tickCounter_);
    const std::uint64_t t = tickCounter_.Value();
    // Bit 0x20 only selects the delta width and is masked off: headers 0x48 and 0x68 both give 8,
    // PowerOn.
    switch (record[0] & 0x1F) {
    case ResetBegins:
        // Undoes the reporting delay: a report at tick 48000 (1000 us) is placed at tick 47904
        // (998 us).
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
        // Carries gaps that a 16-bit delta cannot hold: two of these records and a delta of 18928
        // make 150000 ticks.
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
