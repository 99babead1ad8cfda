#pragma once

#include "firmware/FirmwareImages.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// The controller memory that a family-C firmware image's load records describe: the bytes to load,
// 0xFF where no record writes, and a mask of the bytes that records do write. The unit identifies
// its firmware by the CRC-32 of the whole image; the loader sends the masked runs.
class FirmwareMemoryImage {
public:
    static constexpr std::size_t InitialSize = 8192;
    static constexpr std::size_t MaxRunLength = 4096;

    struct Run {
        std::size_t start = 0;
        std::size_t length = 0; // 0: no run left
    };

    explicit FirmwareMemoryImage(std::span<const firmware::FirmwareRecord> records);

    // CRC-32 of IEEE 802.3 over every byte of the image, filler included.
    std::uint32_t Crc32() const;

    // The next run of loaded bytes at or after offset, at most MaxRunLength long.
    Run NextRun(std::size_t offset) const;

    const std::vector<std::uint8_t>& Bytes() const { return image_; }
    const std::vector<std::uint8_t>& Mask() const { return mask_; }

private:
    std::vector<std::uint8_t> image_;
    std::vector<std::uint8_t> mask_;
};
