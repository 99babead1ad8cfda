/*
 * Lays load records over memory filled with 0xFF and marks the written bytes in a mask that keeps
 * the same size as the image. Where records overlap, the later one wins. The CRC includes the
 * filler and so depends on the image size, while NextRun looks only at the mask.
 */
#include "hw/meridian/FirmwareMemoryImage.h"

#include <algorithm>
#include <zlib.h>

FirmwareMemoryImage::FirmwareMemoryImage(std::span<const firmware::FirmwareRecord> records)
    : image_(InitialSize, 0xFF), mask_(InitialSize, 0) {
    for (const firmware::FirmwareRecord& record : records) {
        const std::size_t address = record.Address();
        const std::size_t end = address + sizeof record.data;
        if (end > image_.size()) {
            image_.resize(end, 0xFF);
            mask_.resize(end, 0);
        }
        std::copy(std::begin(record.data), std::end(record.data), image_.begin() + address);
        std::fill(mask_.begin() + address, mask_.begin() + end, 1);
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
    // A longer stretch is split: 5000 loaded bytes at 0 give {0, 4096}, and a call with offset
    // 4096 then gives {4096, 904}. Callers go on from start + length.
    while (end < size && mask_[end] != 0 && end - start < MaxRunLength) {
        ++end;
    }
    return {start, end - start};
}
