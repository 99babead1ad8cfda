#include "hw/meridian/FirmwareMemoryImage.h"

#include "hw/common/FirmwareRecord.h"

#include <algorithm>
#include <zlib.h>

FirmwareMemoryImage::FirmwareMemoryImage(const std::uint8_t* records, std::size_t recordCount)
    : image_(InitialSize, 0xFF), mask_(InitialSize, 0) {
    for (std::size_t i = 0; i < recordCount; ++i) {
        const FirmwareRecord record = FirmwareRecord::At(records, i);
        const std::size_t end = std::size_t{record.address} + FirmwareRecord::DataSize;
        if (end > image_.size()) {
            image_.resize(end, 0xFF);
            mask_.resize(end, 0);
        }
        std::copy(record.data, record.data + FirmwareRecord::DataSize,
                  image_.begin() + record.address);
        std::fill(mask_.begin() + record.address, mask_.begin() + end, 1);
    }
}

std::uint32_t FirmwareMemoryImage::Crc32() const {
    // zlib's crc32 is the reflected IEEE 802.3 CRC with initial ones and final complement.
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, image_.data(), static_cast<uInt>(image_.size()));
    return static_cast<std::uint32_t>(crc);
}

FirmwareMemoryImage::Run FirmwareMemoryImage::NextRun(std::size_t offset) const {
    const std::size_t size = mask_.size();
    std::size_t start = offset;
    while (start < size && mask_[start] != 1) {
        ++start;
    }
    if (start >= size) {
        return {};
    }
    std::size_t end = start;
    while (end < size && mask_[end] != 0 && end - start < MaxRunLength) {
        ++end;
    }
    return {start, end - start};
}
