#pragma once

// The writer thread's half of a capture writer: moves the records queued in the ring into the
// file, in large runs, and keeps track of where the last complete record ends in the file. It
// walks the records' lengths as they go out, so it knows how many packets are in the file and,
// when a write fails, cuts the file back to its last complete block: the file stays readable.
//
// Thread use: constructed on the thread that opens the writer; everything else on the writer
// thread, except the counters, which any thread may read.

#include <atomic>
#include <cstdint>
#include <vector>

#include "capture/ByteRing.h"
#include "capture/CaptureFileReader.h"
#include "capture/CaptureOutputFile.h"

namespace capture {

class CaptureFileDrain {
public:
    // `fileBytes`: what the file already holds (its headers) before the ring's first byte.
    CaptureFileDrain(ByteRing& ring, CaptureOutputFile& file, CaptureFormat format,
                     std::uint64_t fileBytes);

    // Writes every record committed to the ring so far. False on a write error: Error() is
    // its errno value and the file has been cut to its last complete record.
    bool WriteCommitted();
    // Writes bytes that do not go through the ring (the closing statistics block), whole or
    // not at all. False on a write error, as WriteCommitted.
    bool WriteDirect(const std::vector<std::uint8_t>& bytes);

    // Bytes committed and not written yet.
    std::uint64_t Queued() const { return ring_.Committed() - position_; }
    int Error() const { return error_; }

    std::uint64_t BytesWritten() const { return bytes_.load(std::memory_order_relaxed); }
    std::uint64_t PacketsWritten() const { return packets_.load(std::memory_order_relaxed); }

private:
    void CountCompleteRecords(std::uint64_t end);
    void CutToLastRecord(int error);

    ByteRing& ring_;
    CaptureOutputFile& file_;
    const CaptureFormat format_;
    const std::uint64_t fileBase_; // file offset of the ring's position 0
    std::uint64_t position_ = 0;   // ring position written up to
    // The record being walked: where it starts and, once its header was read, where it ends.
    std::uint64_t recordStart_ = 0;
    std::uint64_t recordEnd_ = 0;
    bool recordKnown_ = false;
    bool recordIsPacket_ = false;
    int error_ = 0;
    // Written by the writer thread, read by any.
    std::atomic<std::uint64_t> bytes_;
    std::atomic<std::uint64_t> packets_{0};
};

} // namespace capture
