/*
 * Runs a table of raw packets through CreatePacket and compares Check() with an exact bit mask, so
 * an extra bit fails a case just as a missing one does. Each row gives the bytes, the extended
 * flag and the mask. Rows that need a computed CRC get their bytes from Data1Payload and Split,
 * which can flip one CRC bit to make the bad twin of a good packet.
 */
#include "usbdk/PacketCheck.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "usbdk/PacketBuilders.h"
#include "usbdk/UsbCrc.h"
#include "usbdk/UsbPacket.h"

namespace usbdk {
namespace {

struct CheckCase {
    // Becomes the suffix of the test name, so it must be unique in the table and made of letters
    // and digits.
    const char* name;
    std::vector<std::uint8_t> bytes;
    // Changes how the same bytes are judged: 3C alone is a complete handshake without the flag,
    // but gives 0x0304 with it.
    bool extended;
    PacketCheck expected;
};

// GoogleTest prints parameters through this operator, so a failure shows the case name instead of
// a dump of the object's bytes.
std::ostream& operator<<(std::ostream& os, const CheckCase& c) {
    return os << c.name;
}

class PacketCheckTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(PacketCheckTest, ReportsExactlyTheExpectedBits) {
    const CheckCase& c = GetParam();
    const UsbPacket packet =
        CreatePacket(c.bytes.data(), static_cast<std::uint32_t>(c.bytes.size()), 0.0,
                     UsbSpeed::Full, c.extended);
    EXPECT_EQ(packet.Check(), c.expected);
}

// Data packets with a payload: DATA1 01 02 with its CRC, and the same with a flipped CRC bit.
std::vector<std::uint8_t> Data1Payload(bool corrupt) {
    const std::uint8_t payload[2] = {0x01, 0x02};
    const PacketBytes b = MakeDataPacket(0x4B, payload, 2);
    std::vector<std::uint8_t> v(b.Data(), b.Data() + b.Length());
    if (corrupt) {
        // The CRC16 ends the packet, so this leaves PID, payload and length as they were and only
        // the mismatch bit 0x0002 may be reported.
        v.back() ^= 0x01;
    }
    return v;
}

// A split token with correct CRC5 over its 19 bits: hub 5, port 3 (CRC from the codec's own
// CRC5 is checked independently in UsbCrcTest).
std::vector<std::uint8_t> Split(bool corrupt) {
    // Hub starts at bit 0, port at bit 8, and bit 16 is set as well: the field is 0x10305, sent
    // low byte first as 05 03 01.
    const unsigned field = 0x05u | (0x03u << 8) | (0x1u << 16);
    const std::uint8_t bits[3] = {static_cast<std::uint8_t>(field),
                                  static_cast<std::uint8_t>(field >> 8),
                                  static_cast<std::uint8_t>(field >> 16)};
    std::uint8_t crc = Crc5(bits, 19);
    if (corrupt) {
        crc ^= 0x01;
    }
    // The 19 field bits fill two bytes and the low three bits of the last one, and the CRC takes
    // the upper five. With CRC 0x0D the last byte is 0x01 | 0x68 = 0x69; the corrupt form has 0x0C
    // and ends in 0x61.
    return {0x78, bits[0], bits[1], static_cast<std::uint8_t>(bits[2] | (crc << 3))};
}

// Bits combine: a wrong CRC in a packet of wrong length gives 0x0002 | 0x0004 = 0x0006. An invalid
// PID gives 0x0001 alone, whatever follows it. A split token loses one missing-part bit for each
// byte it gains: 0x00E4, 0x00C4, 0x0084. With the extended flag the first byte is not checked as a
// PID, so 00 00 10 passes there but fails as an ordinary packet.
INSTANTIATE_TEST_SUITE_P(
    AllCategories, PacketCheckTest,
    ::testing::Values(CheckCase{"Empty", {}, false, 0x0001},
                      CheckCase{"PidHalvesNotComplementary", {0x00, 0x00, 0x10}, false, 0x0001},
                      CheckCase{"InvalidPidOneByte", {0x11}, false, 0x0001},
                      CheckCase{"Sof1", {0xA5}, false, 0x0004},
                      CheckCase{"Sof2", {0xA5, 0x00}, false, 0x0004},
                      CheckCase{"SofGood", {0xA5, 0x00, 0x10}, false, 0x0000},
                      CheckCase{"SofBadCrc", {0xA5, 0x00, 0x18}, false, 0x0002},
                      CheckCase{"Sof4GoodCrc", {0xA5, 0x00, 0x10, 0x00}, false, 0x0004},
                      CheckCase{"Sof4BadCrc", {0xA5, 0x01, 0x10, 0x00}, false, 0x0006},
                      CheckCase{"Token1", {0x2D}, false, 0x001C},
                      CheckCase{"Token2", {0x69, 0x00}, false, 0x001C},
                      CheckCase{"SetupGood", {0x2D, 0x00, 0x10}, false, 0x0000},
                      CheckCase{"SetupBadCrc", {0x2D, 0x00, 0x00}, false, 0x0002},
                      CheckCase{"ExtTokenIsToken", {0xF0, 0x00, 0x10}, false, 0x0000},
                      CheckCase{"Token4GoodCrc", {0xE1, 0x00, 0x10, 0xFF}, false, 0x0004},
                      CheckCase{"Token4BadCrc", {0xE1, 0x00, 0x00, 0xFF}, false, 0x0006},
                      CheckCase{"Data1Byte", {0xC3}, false, 0x0004},
                      CheckCase{"Data2Bytes", {0xC3, 0x00}, false, 0x0004},
                      CheckCase{"EmptyData0", {0xC3, 0x00, 0x00}, false, 0x0000},
                      CheckCase{"EmptyData0BadCrc", {0xC3, 0x00, 0x01}, false, 0x0002},
                      CheckCase{"Data1Good", Data1Payload(false), false, 0x0000},
                      CheckCase{"Data1BadCrc", Data1Payload(true), false, 0x0002},
                      CheckCase{"Ack", {0xD2}, false, 0x0000},
                      CheckCase{"Handshake2", {0x5A, 0x00}, false, 0x0004},
                      CheckCase{"ErrPreIsHandshake", {0x3C}, false, 0x0000},
                      CheckCase{"Split1", {0x78}, false, 0x00E4},
                      CheckCase{"Split2", {0x78, 0x05}, false, 0x00C4},
                      CheckCase{"Split3", {0x78, 0x05, 0x03}, false, 0x0084},
                      CheckCase{"SplitGood", Split(false), false, 0x0000},
                      CheckCase{"SplitBadCrc", Split(true), false, 0x0002},
                      CheckCase{"Extended1", {0x3C}, true, 0x0304},
                      CheckCase{"Extended2", {0x3C, 0x00}, true, 0x0304},
                      CheckCase{"ExtendedGood", {0xC3, 0x00, 0x10}, true, 0x0000},
                      CheckCase{"ExtendedBadCrc", {0xC3, 0x00, 0x00}, true, 0x0002},
                      CheckCase{"Extended4", {0xC3, 0x00, 0x10, 0x00}, true, 0x0004},
                      CheckCase{"ExtendedInvalidSubPid", {0x00, 0x00, 0x10}, true, 0x0000}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace usbdk
