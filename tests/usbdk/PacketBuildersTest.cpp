/*
 * Checks the bytes made by the token, SOF, data and handshake builders and where PacketBytes keeps
 * them. Some packets are compared with fixed bytes; others are wrapped in a UsbPacket, whose Check
 * returns 0 for a well-formed one. The token and SOF fields are run through their full ranges.
 */
#include "usbdk/PacketBuilders.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "usbdk/UsbCrc.h"
#include "usbdk/UsbPid.h"

namespace usbdk {
namespace {

std::vector<std::uint8_t> BytesOf(const PacketBytes& b) {
    return {b.Data(), b.Data() + b.Length()};
}

// True when the data pointer lies within the object itself, which tells inline storage from a
// separate buffer.
bool HoldsInsideRecord(const PacketBytes& b) {
    const auto* begin = reinterpret_cast<const std::uint8_t*>(&b);
    return b.Data() >= begin && b.Data() < begin + sizeof(PacketBytes);
}

TEST(PacketBuildersTest, KnownTokenBytes) {
    EXPECT_EQ(BytesOf(MakeTokenPacket(Pid::Setup, 0, 0)),
              (std::vector<std::uint8_t>{0x2D, 0x00, 0x10}));
    // Address 9 fills the low seven bits of the second byte, and endpoint 2 has a zero low bit,
    // giving 0x09. The rest of the endpoint, 1, is in the low three bits of 0xB1, with the CRC in
    // the five above.
    EXPECT_EQ(BytesOf(MakeTokenPacket(Pid::Out, 9, 2)),
              (std::vector<std::uint8_t>{0xE1, 0x09, 0xB1}));
}

TEST(PacketBuildersTest, EveryTokenAndSofIsWellFormed) {
    for (unsigned address = 0; address < 128; ++address) {
        for (unsigned endpoint = 0; endpoint < 16; ++endpoint) {
            const UsbPacket token(MakeTokenPacket(Pid::In, static_cast<std::uint8_t>(address),
                                                  static_cast<std::uint8_t>(endpoint)),
                                  0.0, UsbSpeed::Full);
            ASSERT_EQ(token.Check(), 0) << address << "/" << endpoint;
            ASSERT_EQ(token.bytes[1] & 0x7F, address);
            // The endpoint straddles two bytes. Endpoint 5 sets the top bit of the first and puts
            // 2 in the low bits of the second: 1 | (2 << 1) = 5.
            ASSERT_EQ((token.bytes[1] >> 7) | ((token.bytes[2] & 0x07) << 1), endpoint);
        }
    }
    // Frame numbers have 11 bits, so 0 to 2047 is the full range.
    for (unsigned frame = 0; frame < 2048; ++frame) {
        const UsbPacket sof(MakeSofPacket(static_cast<std::uint16_t>(frame)), 0.0, UsbSpeed::Full);
        ASSERT_EQ(sof.Check(), 0) << frame;
        ASSERT_EQ(sof.FrameNumber(), frame);
    }
}

// Values wider than their fields would overwrite the neighbouring field or the CRC.
TEST(PacketBuildersTest, OutOfRangeFieldsStayInsideTheirBits) {
    // Excess high bits are dropped: 2048 + 5 becomes 5, address 0x83 becomes 3 and endpoint 0x11
    // becomes 1.
    EXPECT_EQ(MakeSofPacket(2048 + 5), MakeSofPacket(5));
    EXPECT_EQ(MakeTokenPacket(Pid::In, 0x80 | 3, 0x10 | 1), MakeTokenPacket(Pid::In, 3, 1));
}

TEST(PacketBuildersTest, DataPacketLayoutAndStorage) {
    // A null pointer is allowed with length 0; the packet is then the PID and two CRC bytes.
    EXPECT_EQ(BytesOf(MakeDataPacket(Pid::Data0, nullptr, 0)),
              (std::vector<std::uint8_t>{0xC3, 0x00, 0x00}));

    const std::uint8_t one[] = {0x5A};
    const PacketBytes small = MakeDataPacket(Pid::Data1, one, 1);
    // PID, one payload byte and two CRC bytes make 4, which still fits inside the record. The
    // two-byte payload further down makes 5 and does not, so the pair pins the boundary.
    EXPECT_EQ(small.Length(), 4u);
    EXPECT_TRUE(HoldsInsideRecord(small));

    // The digits 1 to 9 are the customary check input for CRCs. The USB CRC-16 of them is 0xB4C8,
    // sent low byte first as 0xC8, 0xB4.
    const std::uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    const PacketBytes big = MakeDataPacket(Pid::Data1, check, sizeof check);
    EXPECT_EQ(BytesOf(big), (std::vector<std::uint8_t>{0x4B, '1', '2', '3', '4', '5', '6', '7', '8',
                                                       '9', 0xC8, 0xB4}));
    EXPECT_FALSE(HoldsInsideRecord(big));

    const PacketBytes two = MakeDataPacket(Pid::Data0, check, 2);
    EXPECT_EQ(two.Length(), 5u);
    EXPECT_FALSE(HoldsInsideRecord(two));
    EXPECT_EQ(UsbPacket(two, 0.0, UsbSpeed::Full).Check(), 0);
}

TEST(PacketBuildersTest, HandshakeIsThePidAlone) {
    EXPECT_EQ(BytesOf(MakeHandshakePacket(Pid::Nak)), (std::vector<std::uint8_t>{0x5A}));
}

TEST(PacketBuildersTest, CreatePacketCopiesEverything) {
    std::uint8_t raw[] = {0x4B, 1, 2, 3, 4, 5};
    const UsbPacket packet = CreatePacket(raw, sizeof raw, 0.25, UsbSpeed::High, true);
    // Changing the source afterwards shows that the packet holds its own copy.
    raw[1] = 0xFF;
    EXPECT_EQ(packet.time, 0.25);
    EXPECT_EQ(packet.speed, UsbSpeed::High);
    EXPECT_TRUE(packet.extended);
    EXPECT_EQ(BytesOf(packet.bytes), (std::vector<std::uint8_t>{0x4B, 1, 2, 3, 4, 5}));

    const UsbPacket built(MakeHandshakePacket(Pid::Ack), 2.0, UsbSpeed::Low);
    // The constructor without that argument leaves extended false.
    EXPECT_FALSE(built.extended);
    EXPECT_EQ(built.time, 2.0);
    EXPECT_EQ(built.speed, UsbSpeed::Low);
}

} // namespace
} // namespace usbdk
