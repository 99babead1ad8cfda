/*
 * Reads classic pcap: the constructor settles byte order, timestamp unit, snap length and speed
 * from the file header, and Next then returns one packet per call. Each record is made available
 * whole before it is consumed, so a failure is reported at the record's start. The bytes handed
 * out lie in the buffer of input_ and last until the next call to Next.
 */
#include "capture/PcapReader.h"

#include "capture/ReaderCommon.h"

namespace capture {

PcapReader::PcapReader(ChunkBuffer input) : input_(std::move(input)) {
    if (!input_.Ensure(PcapFileHeaderSize)) {
        Fail(0, "truncated pcap file header (" + std::to_string(input_.View().size()) + " of " +
                    std::to_string(PcapFileHeaderSize) + " bytes)");
    }
    const std::uint8_t* h = input_.View().data();
    const std::uint32_t magic = ByteOrder{}.U32(h);
    // If the plain reading is not a known magic, the swapped one is assumed and checked again
    // below, so a file that matches in neither order is refused.
    if (magic == PcapMagicMicroseconds || magic == PcapMagicNanoseconds) {
        order_.swapped = false;
    } else {
        order_.swapped = true;
    }
    const std::uint32_t ordered = order_.U32(h);
    if (ordered != PcapMagicMicroseconds && ordered != PcapMagicNanoseconds) {
        Fail(0, "not a pcap or pcapng file");
    }
    nanoseconds_ = ordered == PcapMagicNanoseconds;
    snapLength_ = order_.U32(h + 16);
    // The upper bits of the link-type field carry FCS information, not the type.
    linkType_ = order_.U32(h + 20) & 0x03FFFFFF;
    if (!IsBusLevelUsb(linkType_)) {
        Fail(0, "the file is " + NotBusLevelReason(linkType_));
    }
    speed_ = SpeedOfLinkType(linkType_);
    input_.Consume(PcapFileHeaderSize);
}

void PcapReader::Fail(std::uint64_t offset, const std::string& reason) const {
    throw CaptureFileError(input_.Name(), offset, reason);
}

bool PcapReader::Next(CaptureRecord& out) {
    for (;;) {
        if (ReadingLimitReached()) {
            return false;
        }
        const std::uint64_t start = input_.Offset();
        if (!input_.Ensure(PcapRecordHeaderSize)) {
            // No bytes at all is the normal end of the file; 1 to 15 left over are a cut header.
            if (input_.View().empty()) {
                return false;
            }
            Fail(start, "truncated record header (" + std::to_string(input_.View().size()) +
                            " of " + std::to_string(PcapRecordHeaderSize) + " bytes)");
        }
        const std::uint8_t* h = input_.View().data();
        const std::uint64_t seconds = order_.U32(h);
        const std::uint64_t fraction = order_.U32(h + 4);
        const std::uint32_t captured = order_.U32(h + 8);
        const std::uint32_t original = order_.U32(h + 12);
        if (snapLength_ != 0 && captured > snapLength_) {
            Fail(start, "record of " + std::to_string(captured) +
                            " bytes is longer than the snap length " + std::to_string(snapLength_));
        }
        // Limits how much the Ensure below can ask the buffer to hold, also when a snap length of
        // 0 has turned the previous check off.
        if (captured > MaxRecordBytes) {
            Fail(start, "record of " + std::to_string(captured) + " bytes is longer than " +
                            std::to_string(MaxRecordBytes) + ", the most a USB record can be");
        }
        // This may move the buffer and leave h dangling, which is why the header fields were
        // copied out first.
        if (!input_.Ensure(PcapRecordHeaderSize + captured)) {
            Fail(start, "truncated record (" +
                            std::to_string(input_.View().size() - PcapRecordHeaderSize) + " of " +
                            std::to_string(captured) + " bytes)");
        }
        if (captured == 0) {
            ++emptyRecords_;
            input_.Consume(PcapRecordHeaderSize);
            continue;
        }
        out = CaptureRecord{};
        out.kind = CaptureRecord::Kind::Packet;
        // With microseconds, 5 s and a fraction of 250 give 5,000,250,000 ns. Two 32-bit fields
        // cannot overflow the 64-bit sum.
        out.timestampNs = seconds * 1'000'000'000u + fraction * (nanoseconds_ ? 1u : 1000u);
        out.resolutionSeconds = nanoseconds_ ? 1e-9 : 1e-6;
        out.linkType = linkType_;
        out.speed = speed_;
        out.bytes = input_.View().subspan(PcapRecordHeaderSize, captured);
        // Kept at or above the captured length, even when the header says less.
        out.originalLength = original < captured ? captured : original;
        out.fileOffset = start;
        input_.Consume(PcapRecordHeaderSize + captured);
        return true;
    }
}

} // namespace capture
