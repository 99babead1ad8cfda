#pragma once

// The classic pcap path of CaptureFileReader: one link type, either byte order, microsecond
// or nanosecond timestamps.

#include "capture/ByteOrder.h"
#include "capture/CaptureFileReader.h"
#include "capture/ChunkBuffer.h"

namespace capture {

class PcapReader final : public CaptureFileReader {
public:
    // Reads the file header; throws CaptureFileError when it is damaged or not bus-level USB.
    explicit PcapReader(ChunkBuffer input);

    CaptureFormat Format() const override { return CaptureFormat::Pcap; }
    bool Next(CaptureRecord& out) override;
    std::uint64_t BytesRead() const override { return input_.Offset(); }
    std::uint64_t FileSize() const override { return input_.Size(); }
    std::uint64_t EmptyRecordsSkipped() const override { return emptyRecords_; }
    std::uint64_t ForeignRecordsSkipped() const override { return 0; }

private:
    [[noreturn]] void Fail(std::uint64_t offset, const std::string& reason) const;

    ChunkBuffer input_;
    ByteOrder order_;
    bool nanoseconds_ = false;
    std::uint32_t snapLength_ = 0;
    std::uint32_t linkType_ = 0;
    usbdk::UsbSpeed speed_ = usbdk::UsbSpeed::NotSet;
    std::uint64_t emptyRecords_ = 0;
};

} // namespace capture
