#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sim/BusTrafficModel.h"

namespace {

struct WireCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    usbdk::UsbSpeed speed;
    double expectedBits; // SYNC + bytes + stuffed zeros + EOP, worked out by hand
};

// Bit stuffing adds a zero after six ones in a row, counting the one that ends SYNC.
TEST(BusTrafficModelTest, WireTimeCountsStuffedBits) {
    const WireCase cases[] = {
        {"no ones", {0x00, 0x00}, usbdk::UsbSpeed::Full, 8 + 16 + 0 + 3},
        // SYNC's last one plus five ones: the sixth one is bit 4 of the byte.
        {"one byte of ones", {0xFF}, usbdk::UsbSpeed::Full, 8 + 8 + 1 + 3},
        // 1 + 16 ones: stuffed after the 6th and the 12th one of the run.
        {"two bytes of ones", {0xFF, 0xFF}, usbdk::UsbSpeed::Full, 8 + 16 + 2 + 3},
        // 1 + 32 ones: after 6, 12, 18, 24 and 30.
        {"four bytes of ones", {0xFF, 0xFF, 0xFF, 0xFF}, usbdk::UsbSpeed::Full, 8 + 32 + 5 + 3},
        // A zero bit in the middle breaks the run: 0xF7 is 1110 1111 from bit 0, so the run
        // from SYNC is 1 + 3 ones, then 4 ones, then the next byte's 8 ones make 12: two zeros.
        {"broken run", {0xF7, 0xFF}, usbdk::UsbSpeed::Full, 8 + 16 + 2 + 3},
        // 0x1F is five ones in bits 0-4: only the one that ends SYNC makes them six.
        {"run across the sync", {0x1F}, usbdk::UsbSpeed::Full, 8 + 8 + 1 + 3},
        {"high speed sync and eop", {0x00}, usbdk::UsbSpeed::High, 32 + 8 + 0 + 8},
        {"high speed ones", {0xFF, 0xFF}, usbdk::UsbSpeed::High, 32 + 16 + 2 + 8},
    };
    for (const WireCase& c : cases) {
        SCOPED_TRACE(c.name);
        const BusTime wire = BusTrafficModel::WireTime(c.speed, c.bytes.data(),
                                                       static_cast<std::uint32_t>(c.bytes.size()));
        EXPECT_EQ(wire, BusTrafficModel::BitTimes(c.speed, c.expectedBits));
    }
}

} // namespace
