#include "tools/BusStatistics.h"

#include "hw/common/TransactionAssembler.h"
#include "usbdk/PacketBuilders.h"
#include "usbdk/UsbPid.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using tools::BusClass;
using tools::Outcome;
using tools::TransactionKind;
namespace pid = usbdk::Pid;

// Packets through the assembler into the statistics, as `stats` feeds them from a file.
class BusStatisticsTest : public ::testing::Test {
protected:
    void SetUp() override {
        statistics.Start();
        assembler.BeginRecording(&statistics);
    }
    void Put(const usbdk::PacketBytes& bytes, double time,
             usbdk::UsbSpeed speed = usbdk::UsbSpeed::Full) {
        assembler.PutPacket(bytes.Data(), bytes.Length(), time, speed);
    }
    void PutBytes(std::vector<std::uint8_t> bytes, double time,
                  usbdk::UsbSpeed speed = usbdk::UsbSpeed::Full) {
        assembler.PutPacket(bytes.data(), static_cast<std::uint32_t>(bytes.size()), time, speed);
    }
    void End() {
        assembler.EndRecording();
        statistics.Stop();
    }
    std::uint64_t Bus(BusClass c) const {
        return statistics.LiveFigures().busBitTimes[static_cast<int>(c)].load();
    }

    tools::BusStatistics statistics;
    TransactionAssembler assembler;
};

TEST_F(BusStatisticsTest, CountsTransactionsByKindOutcomeAndEndpoint) {
    const std::uint8_t payload[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Device 5, endpoint 1 IN: one NAK, then 8 bytes with an ACK.
    Put(usbdk::MakeSofPacket(100), 0.0);
    Put(usbdk::MakeTokenPacket(pid::In, 5, 1), 10e-6);
    Put(usbdk::MakeHandshakePacket(pid::Nak), 13e-6);
    Put(usbdk::MakeTokenPacket(pid::In, 5, 1), 20e-6);
    Put(usbdk::MakeDataPacket(pid::Data1, payload, 8), 23e-6);
    Put(usbdk::MakeHandshakePacket(pid::Ack), 32e-6);
    // Device 5, endpoint 2 OUT with a STALL; a SETUP to device 0 that nobody answers.
    Put(usbdk::MakeTokenPacket(pid::Out, 5, 2), 40e-6);
    Put(usbdk::MakeDataPacket(pid::Data0, payload, 2), 43e-6);
    Put(usbdk::MakeHandshakePacket(pid::Stall), 47e-6);
    Put(usbdk::MakeSofPacket(101), 1e-3);
    Put(usbdk::MakeTokenPacket(pid::Setup, 0, 0), 1.01e-3);
    Put(usbdk::MakeSofPacket(102), 2e-3);
    End();

    EXPECT_EQ(statistics.Transactions(TransactionKind::In, Outcome::Nak), 1u);
    EXPECT_EQ(statistics.Transactions(TransactionKind::In, Outcome::Ack), 1u);
    EXPECT_EQ(statistics.Transactions(TransactionKind::Out, Outcome::Stall), 1u);
    EXPECT_EQ(statistics.Transactions(TransactionKind::Setup, Outcome::None), 1u);
    EXPECT_EQ(statistics.LiveFigures().transactions.load(), 4u);
    EXPECT_EQ(statistics.LiveFigures().packets.load(), 12u);
    EXPECT_EQ(statistics.Sofs(), 3u);
    EXPECT_EQ(statistics.SofSequenceErrors(), 0u);

    // Full-speed wire time in high-speed bit times: (8 SYNC + 8 per byte + 3 EOP) * 40.
    const std::uint64_t token = (8 + 24 + 3) * 40;    // 1400
    const std::uint64_t handshake = (8 + 8 + 3) * 40; // 760
    const std::uint64_t data8 = (8 + 88 + 3) * 40;    // 3960: PID, 8 bytes, CRC16
    const std::uint64_t data2 = (8 + 40 + 3) * 40;    // 2040
    EXPECT_EQ(Bus(BusClass::Nak), token + handshake);
    EXPECT_EQ(Bus(BusClass::In), token + data8 + handshake);
    EXPECT_EQ(Bus(BusClass::Out), token + data2 + handshake + token);

    const std::vector<tools::EndpointFigures> endpoints = statistics.Endpoints();
    ASSERT_EQ(endpoints.size(), 3u);
    EXPECT_EQ(endpoints[0].address, 0);
    EXPECT_EQ(endpoints[0].transactions, 1u);
    EXPECT_FALSE(endpoints[0].in);
    EXPECT_EQ(endpoints[1].address, 5);
    EXPECT_EQ(endpoints[1].endpoint, 1);
    EXPECT_TRUE(endpoints[1].in);
    EXPECT_EQ(endpoints[1].transactions, 2u);
    EXPECT_EQ(endpoints[1].naks, 1u);
    EXPECT_EQ(endpoints[1].payloadBytes, 8u);
    EXPECT_EQ(endpoints[1].busBitTimes, 2 * token + handshake + data8 + handshake);
    EXPECT_EQ(endpoints[2].endpoint, 2);
    EXPECT_FALSE(endpoints[2].in);
    EXPECT_EQ(endpoints[2].payloadBytes, 2u);

    // Two frames of 1 ms from the first SOF to the last.
    EXPECT_DOUBLE_EQ(statistics.BusSeconds(), 2e-3);
    EXPECT_DOUBLE_EQ(statistics.Share(960000), 1.0); // 2 ms of high-speed bit times
    EXPECT_DOUBLE_EQ(statistics.Share(480000), 0.5);
}

TEST_F(BusStatisticsTest, CountsPacketErrorsFromTheirCheckBits) {
    PutBytes({pid::In, 0x81, 0x00}, 0.0);           // the CRC5 of address 1, endpoint 1 is not 0
    PutBytes({pid::Nak, 0x00}, 3e-6);               // a handshake one byte too long
    PutBytes({0xFF}, 6e-6);                         // not a PID
    PutBytes({pid::Data0, 0x01, 0x00, 0x00}, 9e-6); // CRC16 wrong
    End();
    EXPECT_EQ(statistics.CrcErrors(), 2u);
    EXPECT_EQ(statistics.LengthErrors(), 1u);
    EXPECT_EQ(statistics.PidErrors(), 1u);
    EXPECT_EQ(statistics.InvalidPackets(), 1u);
}

TEST_F(BusStatisticsTest, SplitAndDataWithoutHandshake) {
    // High speed: a complete-split IN answered with data and no handshake.
    usbdk::PacketBytes split;
    const std::uint8_t splitBytes[4] = {pid::Split, 0x82, 0x01, 0x00};
    split.Assign(splitBytes, 4);
    Put(split, 0.0, usbdk::UsbSpeed::High);
    Put(usbdk::MakeTokenPacket(pid::In, 3, 0), 1e-7, usbdk::UsbSpeed::High);
    const std::uint8_t payload[1] = {7};
    Put(usbdk::MakeDataPacket(pid::Data0, payload, 1), 2e-7, usbdk::UsbSpeed::High);
    Put(usbdk::MakeTokenPacket(pid::Out, 3, 0), 3e-7, usbdk::UsbSpeed::High);
    End();
    EXPECT_EQ(statistics.SplitTransactions(), 1u);
    EXPECT_EQ(statistics.Transactions(TransactionKind::In, Outcome::NoHandshake), 1u);
    EXPECT_EQ(statistics.Transactions(TransactionKind::Out, Outcome::None), 1u);
    // High speed: 32 SYNC + 8 per byte + 8 EOP.
    EXPECT_EQ(Bus(BusClass::In), (40u + 32) + (40u + 24) + (40u + 32));
}

} // namespace
