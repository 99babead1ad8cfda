#include "usbdk/UsbCrc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace usbdk {
namespace {

struct Crc5Case {
    unsigned field;    // least significant bit first on the bus
    unsigned bitCount; // 11 for SOF and token fields, 19 for split-token fields
    std::uint8_t crc;  // as stored: result bit 0 goes to packet bit 3
};

// Independent CRC5 values. Tokens: address 0 endpoint 0 (SETUP 2D 00 10), address 9 endpoint 2
// (bytes 09 B1 from a worked long division), and the USB CRC paper's examples address 15h/3Ah/70h
// with endpoint Eh/Ah/4h, whose CRCs 17h, 1Ch and 0Eh it writes most significant bit first (so
// stored bit-reversed). Split-token fields: from the non-reflected form of the generator
// (register shifted left, polynomial 05h), bit-reversed; they reach the third field byte.
TEST(UsbCrcTest, Crc5MatchesKnownValues) {
    const Crc5Case cases[] = {
        {0x000, 11, 0x02},
        {9u | (2u << 7), 11, 0x16},
        {0x15u | (0xEu << 7), 11, 0x1D},
        {0x3Au | (0xAu << 7), 11, 0x07},
        {0x70u | (0x4u << 7), 11, 0x0E},
        {0x00000, 19, 0x1D},
        {0x10305, 19, 0x0D},
        {0x12345, 19, 0x05},
        {0x7FFFF, 19, 0x0F},
    };
    for (const Crc5Case& c : cases) {
        const std::uint8_t bits[3] = {static_cast<std::uint8_t>(c.field),
                                      static_cast<std::uint8_t>(c.field >> 8),
                                      static_cast<std::uint8_t>(c.field >> 16)};
        EXPECT_EQ(Crc5(bits, c.bitCount), c.crc) << "field " << c.field << " bits " << c.bitCount;
    }
}

// A correct CRC5 appended to its 11 field bits leaves the fixed USB residual (register 0x06,
// 0x19 after the final inversion) for every field value.
TEST(UsbCrcTest, Crc5OverFieldAndCrcGivesResidual) {
    for (unsigned field = 0; field < 2048; ++field) {
        const std::uint8_t crc = Crc5(reinterpret_cast<const std::uint8_t*>(&field), 11);
        ASSERT_LT(crc, 32);
        const unsigned word = field | (static_cast<unsigned>(crc) << 11);
        const std::uint8_t bits[2] = {static_cast<std::uint8_t>(word),
                                      static_cast<std::uint8_t>(word >> 8)};
        ASSERT_EQ(Crc5(bits, 16), 0x19) << "field " << field;
    }
}

TEST(UsbCrcTest, Crc5ReadsOnlyTheGivenBits) {
    const std::uint8_t a[2] = {0x00, 0x00};
    const std::uint8_t b[2] = {0x00, 0xF8}; // differs only above bit 10
    EXPECT_EQ(Crc5(a, 11), Crc5(b, 11));
}

TEST(UsbCrcTest, Crc16MatchesKnownValues) {
    const std::uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(Crc16(check, sizeof check), 0xB4C8); // CRC-16/USB check value
    EXPECT_EQ(Crc16(nullptr, 0), 0x0000);
}

// Payload plus its CRC16 (low byte first) leaves the CRC-16/USB residual 0xB001 (0x4FFE after
// the final inversion), whatever the payload.
TEST(UsbCrcTest, Crc16OverPayloadAndCrcGivesResidual) {
    std::vector<std::uint8_t> data;
    std::uint32_t seed = 12345;
    for (int length = 0; length <= 1024; length += 37) {
        data.resize(length);
        for (auto& d : data) {
            seed = seed * 1103515245u + 12345u;
            d = static_cast<std::uint8_t>(seed >> 16);
        }
        const std::uint16_t crc = Crc16(data.data(), static_cast<std::uint32_t>(data.size()));
        data.push_back(static_cast<std::uint8_t>(crc));
        data.push_back(static_cast<std::uint8_t>(crc >> 8));
        ASSERT_EQ(Crc16(data.data(), static_cast<std::uint32_t>(data.size())), 0x4FFE)
            << "length " << length;
    }
}

} // namespace
} // namespace usbdk
