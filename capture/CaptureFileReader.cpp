/*
 * Picks the reader for a capture by its first four bytes, ignoring the file name, and hands it the
 * buffer used for that look. Also maps link types to speeds and turns record times into seconds
 * from the first timed record.
 */
#include "capture/CaptureFileReader.h"

#include "capture/ByteOrder.h"
#include "capture/ChunkBuffer.h"
#include "capture/PcapReader.h"
#include "capture/PcapngReader.h"
#include "capture/ReaderCommon.h"

namespace capture {

std::unique_ptr<CaptureFileReader> CaptureFileReader::Open(const std::string& path) {
    return Open(std::make_unique<FileByteSource>(path));
}

std::unique_ptr<CaptureFileReader> CaptureFileReader::Open(std::unique_ptr<ByteSource> source) {
    ChunkBuffer input(std::move(source));
    if (!input.Ensure(4)) {
        throw CaptureFileError(input.Name(), 0,
                               input.View().empty() ? "empty file, not a capture"
                                                    : "too short for a capture file header");
    }
    const std::uint32_t magic = ByteOrder{}.U32(input.View().data());
    // The section header type reads the same in both byte orders, so no swapped comparison is
    // needed.
    if (magic == BlockSectionHeader) {
        return std::make_unique<PcapngReader>(std::move(input));
    }
    for (const std::uint32_t known : {PcapMagicMicroseconds, PcapMagicNanoseconds}) {
        // A swapped magic means the file was written in the opposite byte order.
        if (magic == known || magic == __builtin_bswap32(known)) {
            return std::make_unique<PcapReader>(std::move(input));
        }
    }
    throw CaptureFileError(input.Name(), 0, "not a pcap or pcapng file");
}

usbdk::UsbSpeed SpeedOfLinkType(std::uint32_t linkType) {
    switch (linkType) {
    case LinkTypeUsb20LowSpeed:
        return usbdk::UsbSpeed::Low;
    case LinkTypeUsb20FullSpeed:
        return usbdk::UsbSpeed::Full;
    case LinkTypeUsb20HighSpeed:
        return usbdk::UsbSpeed::High;
    default:
        return usbdk::UsbSpeed::NotSet;
    }
}

double RecordClock::Seconds(const CaptureRecord& record) {
    if (record.hasTimestamp) {
        lastNs_ = record.timestampNs;
        if (!started_) {
            started_ = true;
            firstNs_ = lastNs_;
        }
    }
    // Records before the first timed one get 0.
    if (!started_) {
        return 0.0;
    }
    // Signed: a file's times may go backwards; they stay in the file's order.
    return static_cast<double>(static_cast<std::int64_t>(lastNs_ - firstNs_)) * 1e-9;
}

} // namespace capture
