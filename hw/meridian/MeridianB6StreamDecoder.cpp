#include "hw/meridian/MeridianB6StreamDecoder.h"

#include <bit>
#include <cstring>

#include "hw/common/HostControllerProbe.h"
#include "hw/common/TransactionAssembler.h"

// Words are read with their bytes in stream order, so the data bytes of a record are read
// straight from the stream (or from record_, which holds the same bytes).
static_assert(std::endian::native == std::endian::little, "the word stream is little-endian");

namespace {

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

} // namespace

MeridianB6StreamDecoder::MeridianB6StreamDecoder(TransactionAssembler& assembler,
                                                 usbdk::IUsbElementSink* sink)
    : assembler_(assembler) {
    events_.PrepareRecording(sink);
    record_.reserve(4096);
}

namespace {

std::uint32_t WordAt(const std::uint8_t* p) {
    std::uint32_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

} // namespace

bool MeridianB6StreamDecoder::DecodeTransfer(const std::uint8_t* bytes, std::uint32_t count) {
    // The unit sends whole words: a transfer of n bytes is n / 4 words, and 1 to 3 bytes after
    // the last whole word are not part of the stream.
    const std::uint8_t* p = bytes;
    const std::uint8_t* const end = bytes + (count & ~std::uint32_t{3});
    if (escapePending_ && p < end) {
        // The previous transfer ended in a marker: the first word says what it meant.
        escapePending_ = false;
        const std::uint32_t word = WordAt(p);
        if (word == MarkerWord) {
            Collect(p, p + 4); // marker marker: one data word equal to the marker
            p += 4;
        } else if (!record_.empty()) {
            if (!CloseRecord(record_.data(), record_.size(), word)) {
                return false;
            }
            record_.clear(); // the word starts the next record, read below
        }
    }
    // Records are cut at marker words. A record that lies whole in this transfer is parsed where
    // it lies; only one that began in an earlier transfer, or holds a doubled marker, is
    // collected in record_ first.
    while (p < end) {
        const std::uint8_t* marker = p;
        while (marker < end && WordAt(marker) != MarkerWord) {
            marker += 4;
        }
        if (marker == end || marker + 4 == end) {
            // The record goes on in the next transfer (which also says what a last marker means).
            Collect(p, marker);
            escapePending_ = marker != end;
            return true;
        }
        const std::uint32_t next = WordAt(marker + 4);
        if (next == MarkerWord) {
            Collect(p, marker + 4); // keeps one marker as a data word
            p = marker + 8;
            continue;
        }
        if (record_.empty()) {
            if (marker > p && !CloseRecord(p, static_cast<std::size_t>(marker - p), next)) {
                return false;
            }
        } else {
            Collect(p, marker);
            if (!CloseRecord(record_.data(), record_.size(), next)) {
                return false;
            }
            record_.clear();
        }
        p = marker + 4; // the next record starts with the word after the marker
    }
    return true;
}

void MeridianB6StreamDecoder::Collect(const std::uint8_t* begin, const std::uint8_t* end) {
    record_.insert(record_.end(), begin, end);
}

bool MeridianB6StreamDecoder::CloseRecord(const std::uint8_t* record, std::size_t bytes,
                                          std::uint32_t nextHeader) {
    const std::uint32_t header = WordAt(record);
    if ((header & 0x0F) == TimeWrap) {
        tickCounter_.Add(65536);
        return true;
    }
    const auto words = static_cast<std::uint32_t>(bytes / 4);
    const std::uint32_t validInLast = (nextHeader >> 6) & 3;
    RecordDescriptor descriptor;
    descriptor.type = static_cast<std::uint8_t>(header & 0x0F);
    descriptor.flags = static_cast<std::uint8_t>((header >> 8) & 0xFF);
    descriptor.tick = tickCounter_.Value() + (header >> 16);
    descriptor.length =
        words == 1 ? 0 : static_cast<std::uint16_t>((words - 1) * 4 - ((4 - validInLast) % 4));
    const std::uint8_t* data = words == 1 ? nullptr : record + 4;
    return ParseRecord(descriptor, data);
}

bool MeridianB6StreamDecoder::ParseRecord(const RecordDescriptor& record,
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

bool MeridianB6StreamDecoder::HandlePacket(const RecordDescriptor& record,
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
