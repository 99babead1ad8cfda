#pragma once

// The pcapng path of CaptureFileReader: sections with their own byte order, interfaces with
// their own link type and timestamp resolution, enhanced, simple and obsolete packet blocks,
// bus-event custom blocks and text events on exported-PDU interfaces. Other blocks are
// skipped without being held in memory.

#include <vector>

#include "capture/ByteOrder.h"
#include "capture/CaptureFileReader.h"
#include "capture/ChunkBuffer.h"
#include "capture/TimestampResolution.h"

namespace capture {

class PcapngReader final : public CaptureFileReader {
public:
    // Reads the first section header and the interface blocks right after it; throws
    // CaptureFileError when they are damaged or no interface carries USB packets or events.
    explicit PcapngReader(ChunkBuffer input);

    CaptureFormat Format() const override { return CaptureFormat::Pcapng; }
    bool Next(CaptureRecord& out) override;
    std::uint64_t BytesRead() const override { return input_.Offset(); }
    std::uint64_t FileSize() const override { return input_.Size(); }
    std::uint64_t EmptyRecordsSkipped() const override { return emptyRecords_; }
    std::uint64_t ForeignRecordsSkipped() const override { return foreignRecords_; }

private:
    struct Interface {
        std::uint32_t linkType = 0;
        std::uint32_t snapLength = 0;
        TimestampResolution resolution;
        std::int64_t offsetSeconds = 0;
    };
    // Where one packet block's fields are, whatever its type.
    struct PacketFields {
        std::uint32_t interfaceId = 0;
        bool hasTimestamp = true;
        std::uint64_t timestamp = 0;
        std::uint32_t captured = 0;
        std::uint32_t original = 0;
        std::size_t dataOffset = 0; // from the block start
    };

    [[noreturn]] void Fail(std::uint64_t offset, const std::string& reason) const;
    void ReadSectionHeader(std::uint64_t start);
    void ReadInterfaceBlock(std::uint64_t start, std::uint32_t length);
    void ReadInterface(std::uint64_t start, std::span<const std::uint8_t> block);
    void ReadLeadingInterfaces();
    bool ReadPacket(std::uint64_t start, std::uint32_t type, std::uint32_t length,
                    CaptureRecord& out);
    bool ReadCustom(std::uint64_t start, std::span<const std::uint8_t> block, CaptureRecord& out);
    const Interface& InterfaceAt(std::uint64_t start, std::uint32_t id) const;
    std::uint64_t AbsoluteNs(std::uint64_t start, const Interface& interface,
                             std::uint64_t timestamp) const;
    void TrackSpeed(BusEventCode code);
    void SkipRest(std::uint64_t start, std::uint32_t length);

    ChunkBuffer input_;
    ByteOrder order_;
    std::vector<Interface> interfaces_;
    bool sawBusLevelInterface_ = false;
    usbdk::UsbSpeed trackedSpeed_ = usbdk::UsbSpeed::NotSet;
    std::uint64_t emptyRecords_ = 0;
    std::uint64_t foreignRecords_ = 0;
    std::vector<std::uint8_t> packetCopy_;
};

} // namespace capture
