/*
 * Transfers pass through the splitter, which cuts the escape-framed bytes into records. Each
 * record first moves the tick counter on by its delta, then header bit 7 sends it down the packet
 * or the event path. Packets go to the assembler and bus events to the sink, both timed from the
 * same counter. Splitter and counter carry state from one transfer to the next, so
 * PrepareRecording has to run before the first transfer of a recording. A handler's false travels
 * back through the splitter and ends the recording.
 */
#include "hw/meridian/MeridianB2StreamDecoder.h"

#include <cstring>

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
    return splitter_.Feed(bytes, count, [this](const std::uint8_t* record, std::size_t size) {
        return HandleRecord(record, size);
    });
}

bool MeridianB2StreamDecoder::HandleRecord(const std::uint8_t* record, std::size_t size) {
    const std::uint8_t header = record[0];
    // The delta is added before the record is handled, so a packet or event is timed at its own
    // tick, and a record that is otherwise ignored still moves the time on.
    const std::size_t deltaBytes = TakeRecordDelta(record, size, WideDeltaBit, tickCounter_);
    if ((header & EventBit) == 0) {
        return HandlePacket(record, size, deltaBytes);
    }
    return HandleEvent(header);
}

bool MeridianB2StreamDecoder::HandlePacket(const std::uint8_t* record, std::size_t size,
                                           std::size_t deltaBytes) {
    const std::uint8_t header = record[0];
    // The packet's PID byte takes the place of the last delta byte (or of the header): the
    // packet is that byte and the bytes after it, read where they lie.
    const std::size_t start = deltaBytes;
    // With deltaBytes 1 and size 5, rest begins at record + 2 and restLength is 3.
    const std::uint8_t* const rest = record + start + 1;
    const auto restLength = static_cast<std::uint32_t>(size - start - 1);
    const std::uint8_t code = header & 0x0F;
    std::uint8_t pid = 0;
    bool rebuilt = true;
    if (code != 0) {
        // The high half of a PID byte is the complement of its low half, so four bits are enough
        // to rebuild it: code 0x9 gives 0x69.
        pid = static_cast<std::uint8_t>(((~code) << 4) | code);
    } else if (size - deltaBytes == 3 && usbdk::Crc5(rest, 11) == (rest[1] >> 3)) {
        // Code 0 is taken as Ext only when exactly two bytes follow and their CRC5 fits; the CRC
        // sits in the top five bits of the second byte, above the 11 bits it covers.
        pid = usbdk::Pid::Ext;
    } else {
        rebuilt = false; // the packet follows as captured, its own PID byte first
    }
    usbdk::UsbSpeed speed = usbdk::UsbSpeed::Full;
    if ((header & Bit4) != 0) {
        speed = usbdk::UsbSpeed::High;
    } else if ((header & Bit5) != 0) {
        speed = usbdk::UsbSpeed::Low;
    }
    const double time = tickCounter_.Seconds(tickCounter_.Value());
    bool probe = false;
    if (rebuilt) {
        assembler_.PutPacket(pid, rest, restLength, time, speed);
        // The rebuilt PID is not in the stream, so matching needs a joined copy. The length test
        // comes first and keeps the copy within packet.
        if (restLength + 1 == HostControllerProbe::PacketLength) {
            std::uint8_t packet[HostControllerProbe::PacketLength];
            packet[0] = pid;
            std::memcpy(packet + 1, rest, restLength);
            probe = HostControllerProbe::Matches(packet, HostControllerProbe::PacketLength);
        }
    } else {
        const std::uint8_t* packet = restLength > 0 ? rest : nullptr;
        assembler_.PutPacket(packet, restLength, time, speed);
        probe = HostControllerProbe::Matches(packet, restLength);
    }
    if (probe) {
        // The probe has already gone to the assembler when the recording ends here.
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
            // The unit reports the reset late, so its begin is dated back: a report at tick 1120
            // gives a begin at 1000. The end is taken as reported.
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
        // Header bits 4 and 5 form a value from 0 to 3: header 0xB5 gives 3.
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
        // With bit 4 set this record does not end the recording, and decoding goes on.
        if ((header & Bit4) != 0) {
            return true;
        }
        end_.End(usbdk::AnalyzerStatus::NoError);
        return false;
    default:
        return true;
    }
}
