/*
 * Checks what a packet derives from its raw bytes: its category, its frame number, and the CRC5 it
 * carries beside the one computed from its field. Make fixes time and speed, so the bytes and the
 * extended flag are all that vary. That flag outranks the first byte, and bytes missing from a
 * short packet yield zeros.
 */
#include "usbdk/UsbPacket.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>

#include "usbdk/PacketBuilders.h"
#include "usbdk/UsbPid.h"

namespace usbdk {
namespace {

UsbPacket Make(std::initializer_list<std::uint8_t> bytes, bool extended = false) {
    return CreatePacket(bytes.begin(), static_cast<std::uint32_t>(bytes.size()), 1.5,
                        UsbSpeed::High, extended);
}

TEST(UsbPacketTest, DefaultIsAbsentWithUnsetFields) {
    const UsbPacket packet;
    EXPECT_EQ(packet.time, 1.7976931348623157e308);
    EXPECT_EQ(packet.speed, UsbSpeed::NotSet);
    EXPECT_FALSE(packet.extended);
    EXPECT_FALSE(packet.IsPresent());
    EXPECT_EQ(packet.Category(), PacketCategory::Invalid);
}

// The sixteen PID bytes and their categories; every other byte value is Invalid.
TEST(UsbPacketTest, CategoryOfEveryByteValue) {
    // A PID byte holds its four bits twice, the upper half inverted: 0xE1 is 0001 below and 1110
    // above. That leaves 16 valid values out of 256.
    const std::map<int, PacketCategory> valid = {
        {0xE1, PacketCategory::Token},     {0x69, PacketCategory::Token},
        {0x2D, PacketCategory::Token},     {0xB4, PacketCategory::Token},
        {0xF0, PacketCategory::Token},     {0xA5, PacketCategory::Sof},
        {0xC3, PacketCategory::Data},      {0x4B, PacketCategory::Data},
        {0x87, PacketCategory::Data},      {0x0F, PacketCategory::Data},
        {0xD2, PacketCategory::Handshake}, {0x5A, PacketCategory::Handshake},
        {0x1E, PacketCategory::Handshake}, {0x96, PacketCategory::Handshake},
        {0x3C, PacketCategory::Handshake}, {0x78, PacketCategory::Split},
    };
    for (int pid = 0; pid < 256; ++pid) {
        const auto it = valid.find(pid);
        const PacketCategory expected = it == valid.end() ? PacketCategory::Invalid : it->second;
        EXPECT_EQ(CategoryOfPid(static_cast<std::uint8_t>(pid)), expected) << "pid " << pid;
        EXPECT_EQ(Make({static_cast<std::uint8_t>(pid)}).Category(), expected) << "pid " << pid;
    }
}

TEST(UsbPacketTest, ExtendedFlagOverridesThePidByte) {
    // C3 would be Data without the flag, and 00 in the next case would be Invalid.
    EXPECT_EQ(Make({Pid::Data0, 0x00, 0x10}, true).Category(), PacketCategory::ExtendedToken);
    EXPECT_EQ(Make({0x00}, true).Category(), PacketCategory::ExtendedToken);
}

TEST(UsbPacketTest, FrameNumberCountsMissingBytesAsZero) {
    // Byte 1 gives the low eight bits and the low three bits of byte 2 the rest: 34 with FA & 07 =
    // 2 makes 0x234.
    EXPECT_EQ(Make({0xA5, 0x34, 0xFA}).FrameNumber(), 0x234); // CRC bits masked off
    EXPECT_EQ(Make({0xA5, 0x34}).FrameNumber(), 0x034);
    EXPECT_EQ(Make({0xA5}).FrameNumber(), 0);
}

TEST(UsbPacketTest, StoredAndComputedCrc5) {
    // The CRC fills the top five bits of byte 2, so 0x10 >> 3 gives 2.
    const UsbPacket good = Make({0x2D, 0x00, 0x10});
    EXPECT_EQ(good.StoredCrc5(), 0x02);
    EXPECT_EQ(good.ComputedCrc5(), 0x02);
    const UsbPacket bad = Make({0xE1, 0x09, 0x01}); // address 9 endpoint 2, CRC field 0
    EXPECT_EQ(bad.StoredCrc5(), 0);
    EXPECT_EQ(bad.ComputedCrc5(), 0x16);
    // Both values are 0 for want of a full field, so their being equal does not mean the CRC is
    // good; the length has to be checked separately.
    const UsbPacket shortPacket = Make({0xE1, 0x09});
    EXPECT_EQ(shortPacket.StoredCrc5(), 0);
    EXPECT_EQ(shortPacket.ComputedCrc5(), 0);
}

} // namespace
} // namespace usbdk
