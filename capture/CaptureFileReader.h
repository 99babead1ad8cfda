#pragma once

// Streaming reader of pcap and pcapng files that hold bus-level USB packets (link types 288,
// 293, 294, 295) and the bus events stored beside them (custom blocks of enterprise number
// 62392, text events on an exported-PDU interface). The replay analyzer, the program's
// "Open Capture..." and the headless tools read files through it.
//
// Memory stays bounded whatever the file size: the file is read in 64 KiB chunks through one
// buffer, which grows only to hold a record larger than that (at most 1 MiB). Damage stops the
// reading with a CaptureFileError that names the byte where the damaged block or record starts;
// every record before it was delivered.
//
//     const CaptureSurvey survey = SurveyCapture(path);   // speed of a 288 file, time quality
//     auto reader = CaptureFileReader::Open(path);
//     RecordClock clock;
//     BusEventElements events;                             // events -> kit elements
//     for (CaptureRecord r; reader->Next(r);) {
//         const double t = clock.Seconds(r);
//         if (r.kind == CaptureRecord::Kind::Packet) {
//             events.OnPacket(t, elements);                // may end a reset or suspend
//             const auto speed = r.speed != usbdk::UsbSpeed::NotSet ? r.speed
//                                                                   : survey.speed.speed;
//             assembler.PutPacket(r.bytes.data(), r.bytes.size(), t, speed);
//         } else {
//             events.OnEvent(r, t, elements);
//         }
//     }

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "capture/ByteSource.h"
#include "capture/CaptureFileError.h"
#include "capture/PcapFormat.h"
#include "usbdk/UsbSpeed.h"

namespace capture {

enum class CaptureFormat { Pcap, Pcapng };

// One item of the file, in file order. The views stay valid until the next Next().
struct CaptureRecord {
    enum class Kind { Packet, Event };
    Kind kind = Kind::Packet;
    // Absolute time in ns since 1970 with the interface's if_tsoffset applied. Records without
    // a time (simple packet blocks) have hasTimestamp false and timestampNs 0.
    std::uint64_t timestampNs = 0;
    bool hasTimestamp = true;
    // Seconds per timestamp unit of the record's interface (1e-6 for microsecond pcap).
    double resolutionSeconds = 1e-6;
    std::uint32_t interfaceId = 0; // 0 in pcap
    std::uint32_t linkType = 0;
    // From the link type (293/294/295), or for 288 the speed the reader tracks from the
    // file's capture-start and speed events; NotSet for 288 before any such event.
    usbdk::UsbSpeed speed = usbdk::UsbSpeed::NotSet;
    // Packet: the USB packet from the PID to the last CRC byte, as captured.
    std::span<const std::uint8_t> bytes;
    // Packet: its length on the wire; larger than bytes.size() when the capture cut it.
    std::uint32_t originalLength = 0;
    // Event: its code; BusEventCode::None for a text event whose text has no known meaning.
    BusEventCode event = BusEventCode::None;
    // Event from a text record: its text (otherwise empty).
    std::string_view text;
    // Where the record's block (pcapng) or record header (pcap) starts.
    std::uint64_t fileOffset = 0;
};

class CaptureFileReader {
public:
    // Opens a regular file and reads its header (pcapng: the section header and the interface
    // blocks after it). Throws CaptureFileError when the path is not a readable regular file,
    // is not pcap/pcapng, is damaged there, holds host-side URBs, or none of those interfaces
    // carries bus-level USB packets or text events.
    static std::unique_ptr<CaptureFileReader> Open(const std::string& path);
    // Reads from any byte source (memory in tests and the fuzzer). Throws as Open.
    static std::unique_ptr<CaptureFileReader> Open(std::unique_ptr<ByteSource> source);

    virtual ~CaptureFileReader() = default;

    virtual CaptureFormat Format() const = 0;
    // The next record: false at a clean end of the file. Throws CaptureFileError at damage
    // (the offset of the damaged block and what was wrong); also when a packet record belongs
    // to an interface that is not bus-level USB in a file that declared no bus-level USB
    // interface before it.
    virtual bool Next(CaptureRecord& out) = 0;
    // Bytes consumed so far and the file's size, for progress.
    virtual std::uint64_t BytesRead() const = 0;
    virtual std::uint64_t FileSize() const = 0;
    // Zero-length packet records, which carry no packet and are skipped.
    virtual std::uint64_t EmptyRecordsSkipped() const = 0;
    // Records of interfaces that carry neither USB packets nor known events, and exported PDUs
    // of other protocols, which are skipped.
    virtual std::uint64_t ForeignRecordsSkipped() const = 0;
    // Makes Next() report the end (false) once `count` records and blocks have been read from
    // here on, whether they were delivered or passed over (other interfaces' records, empty
    // records, unknown blocks), so that a look at the start of a file stays bounded whatever
    // lies there. No limit unless set.
    virtual void LimitReading(std::uint64_t count) {
        readingLimit_ = count;
        readingCount_ = 0;
    }

protected:
    CaptureFileReader() = default;
    // Called once per record or block that Next() reads: true when the limit is reached, and
    // then nothing more is read.
    bool ReadingLimitReached() {
        if (readingCount_ >= readingLimit_) {
            return true;
        }
        ++readingCount_;
        return false;
    }

private:
    std::uint64_t readingLimit_ = UINT64_MAX;
    std::uint64_t readingCount_ = 0;
};

// Turns the records' absolute times into seconds since the first record with a time, the
// time base of the kit's elements. A record without a time takes the previous record's time.
class RecordClock {
public:
    double Seconds(const CaptureRecord& record);

private:
    bool started_ = false;
    std::uint64_t firstNs_ = 0;
    std::uint64_t lastNs_ = 0;
};

// A readable name of a link type for messages ("USB 2.0 high speed", "Linux USB URBs", ...).
std::string LinkTypeName(std::uint32_t linkType);
// True for the link types whose records are bus-level USB packets (288, 293, 294, 295).
bool IsBusLevelUsb(std::uint32_t linkType);

} // namespace capture
