/*
 * Moves committed ring bytes into the output file and follows record boundaries as they pass. Ring
 * positions start at 0, and adding fileBase_ turns them into file offsets. After each write the
 * record walk advances, and only then is the ring space released. On a failed write, the start of
 * the first incomplete record tells where to cut the file.
 */
#include "capture/CaptureFileDrain.h"

#include <cerrno>
#include <cstring>

#include "capture/PcapFormat.h"

namespace capture {

CaptureFileDrain::CaptureFileDrain(ByteRing& ring, CaptureOutputFile& file, CaptureFormat format,
                                   std::uint64_t fileBytes)
    : ring_(ring), file_(file), format_(format), fileBase_(fileBytes), bytes_(fileBytes) {}

bool CaptureFileDrain::WriteCommitted() {
    // Taken once, so records committed during the loop wait for the next call.
    const std::uint64_t end = ring_.Committed();
    while (position_ < end) {
        const auto run = ring_.Readable(position_, end);
        const long n = file_.Write(run.data(), run.size());
        if (n <= 0) {
            // A write of zero bytes counts as an I/O error; otherwise the loop could repeat
            // forever.
            CutToLastRecord(n < 0 ? static_cast<int>(-n) : EIO);
            return false;
        }
        position_ += static_cast<std::uint64_t>(n);
        bytes_.store(fileBase_ + position_, std::memory_order_relaxed);
        // The headers of the records up to `end` are read before their bytes are released.
        CountCompleteRecords(end);
        ring_.Release(position_);
    }
    return true;
}

// Resumable walk: a record's end is kept across calls, since its header may already be released
// when the rest is written. With a record at 0 to 100 and 60 bytes written, it returns; once
// position_ reaches 132, it counts that record and continues at 100.
void CaptureFileDrain::CountCompleteRecords(std::uint64_t end) {
    for (;;) {
        if (!recordKnown_) {
            if (recordStart_ >= end) {
                return;
            }
            // Whole records are committed, so the header of one that starts before `end` is
            // there in full.
            std::uint8_t header[PcapRecordHeaderSize];
            std::uint32_t type = 0;
            std::uint32_t length = 0;
            if (format_ == CaptureFormat::Pcapng) {
                ring_.Read(recordStart_, header, 8);
                std::memcpy(&type, header, 4);
                std::memcpy(&length, header + 4, 4);
                recordIsPacket_ = type == BlockEnhancedPacket;
            } else {
                ring_.Read(recordStart_, header, PcapRecordHeaderSize);
                std::memcpy(&length, header + 8, 4);
                // The pcap length field covers only the packet, so the header is added; a pcapng
                // block length already includes everything.
                length += PcapRecordHeaderSize;
                recordIsPacket_ = true;
            }
            recordEnd_ = recordStart_ + length;
            recordKnown_ = true;
        }
        if (recordEnd_ > position_) {
            return;
        }
        if (recordIsPacket_) {
            // A separate load and store suffice because only the writer thread changes the
            // counter.
            packets_.store(packets_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        }
        recordStart_ = recordEnd_;
        recordKnown_ = false;
    }
}

void CaptureFileDrain::CutToLastRecord(int error) {
    error_ = error;
    const std::uint64_t complete = fileBase_ + recordStart_;
    // If truncation fails, bytes_ keeps the longer length.
    if (complete != bytes_.load(std::memory_order_relaxed) && file_.Truncate(complete) == 0) {
        bytes_.store(complete, std::memory_order_relaxed);
    }
}

// Leaves position_ unchanged, so a later WriteCommitted that writes would compute bytes_ without
// these bytes. Call it after the ring's last data.
bool CaptureFileDrain::WriteDirect(const std::vector<std::uint8_t>& bytes) {
    const std::uint64_t before = bytes_.load(std::memory_order_relaxed);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const long n = file_.Write(bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            error_ = n < 0 ? static_cast<int>(-n) : EIO;
            if (done > 0 && file_.Truncate(before) != 0) {
                bytes_.store(before + done, std::memory_order_relaxed);
            }
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    bytes_.store(before + done, std::memory_order_relaxed);
    return true;
}

} // namespace capture
