/*
 * Checks which packets count as the host controller probe: an intact data packet with exactly the
 * expected pattern. A good packet is built by the same codec that makes real ones, then spoiled in
 * one way per case.
 */
#include "hw/common/HostControllerProbe.h"

#include <gtest/gtest.h>

#include <vector>

#include "usbdk/UsbPacketCodec.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The codec adds a valid CRC16 for whatever PID is passed. The Setup case is therefore refused for
// its PID alone.
Bytes ProbePacket(std::uint8_t pid) {
    const auto& pattern = HostControllerProbe::Pattern();
    const usbdk::PacketBytes p =
        usbdk::MakeDataPacket(pid, pattern.data(), HostControllerProbe::Length);
    return Bytes(p.Data(), p.Data() + p.Length());
}

struct ProbeCase {
    const char* what;
    Bytes packet;
    bool matches;
};

// The packet is taken by value, so data0 stays intact for the other cases.
Bytes Changed(Bytes bytes, std::size_t index, std::uint8_t mask) {
    bytes[index] ^= mask;
    return bytes;
}

TEST(HostControllerProbe, MatchesOnlyAnIntactDataPacketCarryingThePattern) {
    const Bytes data0 = ProbePacket(usbdk::Pid::Data0);
    Bytes longer = data0;
    // The extra byte goes in front of the two CRC bytes, where it lengthens the payload.
    longer.insert(longer.end() - 2, 0x00);
    const ProbeCase cases[] = {
        {"DATA0", data0, true},
        {"DATA1", ProbePacket(usbdk::Pid::Data1), true},
        {"MDATA", ProbePacket(usbdk::Pid::MData), true},
        {"wrong CRC16", Changed(data0, 19, 0x40), false},
        {"one payload byte differs, CRC recomputed",
         [] {
             auto pattern = HostControllerProbe::Pattern();
             pattern[8] ^= 1;
             const usbdk::PacketBytes p = usbdk::MakeDataPacket(usbdk::Pid::Data0, pattern.data(),
                                                                HostControllerProbe::Length);
             return Bytes(p.Data(), p.Data() + p.Length());
         }(),
         false},
        {"broken PID", Changed(data0, 0, 0x01), false},
        {"not a data PID", ProbePacket(usbdk::Pid::Setup), false},
        {"one byte more", longer, false},
        {"one byte less", Bytes(data0.begin(), data0.end() - 1), false},
        {"empty", Bytes{}, false},
    };
    for (const auto& c : cases) {
        // The empty case passes a null pointer with length 0, which must be answered without
        // reading.
        EXPECT_EQ(HostControllerProbe::Matches(c.packet.empty() ? nullptr : c.packet.data(),
                                               static_cast<std::uint32_t>(c.packet.size())),
                  c.matches)
            << c.what;
    }
}

} // namespace
