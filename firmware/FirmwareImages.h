#pragma once

// The firmware and FPGA images the program loads into the analyzer units. They are
// placeholders of the documented sizes, generated deterministically at build time by
// ImageGenerator; the simulated units in sim/ recognise exactly these bytes. The loading
// code of the hardware families sends them as stored.

#include <cstdint>
#include <span>

namespace firmware {

// One load record of an EZ-USB FX2 firmware image: target address (little-endian), then
// 64 bytes to write there.
struct FirmwareRecord {
    std::uint8_t address[2];
    std::uint8_t data[64];

    std::uint16_t Address() const {
        return static_cast<std::uint16_t>(address[0] | (address[1] << 8));
    }
};

static_assert(sizeof(FirmwareRecord) == 66, "a load record is 66 bytes");

std::span<const FirmwareRecord> KestrelA1Firmware(); // 79 records
std::span<const std::uint8_t> KestrelA1Fpga();       // 69 900 bytes

std::span<const FirmwareRecord> MeridianB2Firmware();   // 95 records
std::span<const std::uint8_t> MeridianB2FpgaTrigger();  // 180 252 bytes, tag 0xA4665E22
std::span<const std::uint8_t> MeridianB2FpgaStandard(); // 180 252 bytes, tag 0x80870617

std::span<const FirmwareRecord> MeridianB6Firmware(); // 124 records
std::span<const std::uint8_t> MeridianB6Fpga();       // 651 848 bytes, tag 0x58517B74

} // namespace firmware
