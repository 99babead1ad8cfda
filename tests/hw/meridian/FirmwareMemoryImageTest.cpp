/*
 * Checks the memory image built from firmware records: its filler, its mask of loaded bytes, its
 * checksum and its division into runs. An image starts as 8192 bytes of 0xFF and grows when a
 * record lies beyond that.
 */
#include "hw/meridian/FirmwareMemoryImage.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

firmware::FirmwareRecord Record(std::uint16_t address, std::uint8_t fill) {
    firmware::FirmwareRecord record{};
    // The address is stored low byte first: 0x3000 becomes 0x00, 0x30.
    record.address[0] = static_cast<std::uint8_t>(address);
    record.address[1] = static_cast<std::uint8_t>(address >> 8);
    for (std::uint8_t& b : record.data) {
        b = fill;
    }
    return record;
}

TEST(FirmwareMemoryImageTest, Crc32OfWholeImageIncludingFiller) {
    // Reference values of the reflected IEEE 802.3 CRC-32 computed bit by bit.
    EXPECT_EQ(FirmwareMemoryImage({}).Crc32(), 0xB4293435u); // 8192 bytes of 0xFF

    firmware::FirmwareRecord counting{};
    counting.address[0] = 0x10;
    for (int i = 0; i < 64; ++i) {
        // Rising values make the checksum depend on the byte order within the record, which a
        // constant fill would not show.
        counting.data[i] = static_cast<std::uint8_t>(i);
    }
    EXPECT_EQ(FirmwareMemoryImage(std::vector{counting}).Crc32(), 0x3973BE5Au);
}

TEST(FirmwareMemoryImageTest, RecordBeyondInitialSizeGrowsImageWithFiller) {
    const FirmwareMemoryImage image(std::vector{Record(0x3000, 0xA5)});
    ASSERT_EQ(image.Bytes().size(), 0x3040u);
    EXPECT_EQ(image.Bytes()[0x2FFF], 0xFF);
    // The mask tells filler from a loaded byte that happens to be 0xFF.
    EXPECT_EQ(image.Mask()[0x2FFF], 0);
    EXPECT_EQ(image.Bytes()[0x3000], 0xA5);
    EXPECT_EQ(image.Mask()[0x303F], 1);
    EXPECT_EQ(image.Crc32(), 0x436BA5FAu);
}

TEST(FirmwareMemoryImageTest, RunWalkSendsLoadedBytesInRunsOfAtMost4096) {
    std::vector<firmware::FirmwareRecord> records;
    // 65 contiguous records from 0x0100 (4160 bytes), a gap, then one record at 0x2000.
    for (std::uint16_t i = 0; i < 65; ++i) {
        records.push_back(Record(static_cast<std::uint16_t>(0x0100 + 64 * i), 1));
    }
    records.push_back(Record(0x2000, 2));
    const FirmwareMemoryImage image(records);

    std::vector<std::pair<std::size_t, std::size_t>> runs;
    // A run of length 0 ends the walk. Each call resumes where the last run ended, so the 4160
    // bytes split into 4096 and 64.
    for (auto run = image.NextRun(0); run.length != 0;
         run = image.NextRun(run.start + run.length)) {
        runs.emplace_back(run.start, run.length);
    }
    const std::vector<std::pair<std::size_t, std::size_t>> expected = {
        {0x0100, 4096}, {0x0100 + 4096, 64}, {0x2000, 64}};
    EXPECT_EQ(runs, expected);
}

} // namespace
