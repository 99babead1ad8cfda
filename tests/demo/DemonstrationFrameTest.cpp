/*
 * Generates single frames directly on the test thread and compares them with a script rebuilt
 * here. The frame index selects one of two scripts, which differ in the third transaction only.
 * Each stored element is checked for kind, bytes and speed, and packet times must rise through the
 * whole frame. demo::SimulatedClock is shared global state that the generator advances, so its
 * value afterwards tells how long the frame took.
 */
#include "CollectingSink.h"

#include "demo/DemonstrationFrame.h"
#include "demo/SimulatedClock.h"
#include "usbdk/PacketBuilders.h"
#include "usbdk/UsbPid.h"
#include "usbdk/UsbStartOfFrameElement.h"
#include "usbdk/UsbTransactionElement.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

namespace Pid = usbdk::Pid;
constexpr std::uint8_t None = demo::NoPacket;

// One expected transaction. None in data or handshake means that packet must be absent, and
// payload then has no meaning for a missing data packet. It counts the data bytes passed to
// MakeDataPacket, not the length of the finished packet.
struct ScriptStep {
    std::uint8_t token;
    std::uint8_t data;
    std::uint32_t payload;
    std::uint8_t handshake;
};

std::vector<ScriptStep> ExpectedTransactions(bool nakPhase) {
    std::vector<ScriptStep> steps = {{Pid::In, Pid::Data0, 256, None},
                                     {Pid::Out, Pid::Data0, 128, None}};
    // A NAKed IN carries no data packet, so this step has two packets in one phase and three in
    // the other. With the two before it and the ten below, a frame has 13 transactions.
    steps.push_back(nakPhase ? ScriptStep{Pid::In, None, 0, Pid::Nak}
                             : ScriptStep{Pid::In, Pid::Data0, 64, Pid::Ack});
    for (int i = 0; i < 5; ++i) {
        steps.push_back({Pid::Out, Pid::Data0, 32, Pid::Ack});
        steps.push_back({Pid::In, Pid::Data0, 64, Pid::Ack});
    }
    return steps;
}

std::vector<std::uint8_t> BytesOf(const usbdk::UsbPacket& packet) {
    const auto* data = packet.bytes.Data();
    return std::vector<std::uint8_t>(data, data + packet.bytes.Length());
}

// Times are in seconds from the start of the frame, so none may reach 0.001.
void ExpectFullSpeed(const usbdk::UsbPacket& packet) {
    EXPECT_EQ(packet.speed, usbdk::UsbSpeed::Full);
    EXPECT_FALSE(packet.extended);
    EXPECT_LT(packet.time, 0.001); // within the 1 ms frame
}

struct FrameCase {
    std::uint32_t index;
    bool nakPhase;
    double end; // SimulatedClock after the frame
};

// Found by GoogleTest through argument-dependent lookup, it names the frame in test output instead
// of dumping the bytes of the struct.
void PrintTo(const FrameCase& c, std::ostream* os) {
    *os << "frame " << c.index;
}

class DemonstrationFrame : public ::testing::TestWithParam<FrameCase> {};

TEST_P(DemonstrationFrame, FollowsTheScript) {
    const FrameCase& c = GetParam();
    demotest::CollectingSink sink;
    demo::SimulatedClock = 123.0; // whatever the previous frame left
    demo::GenerateFrame(c.index, sink);

    const auto& elements = sink.Elements();
    const std::vector<ScriptStep> steps = ExpectedTransactions(c.nakPhase);
    // Has to be an ASSERT, as the code below indexes elements by script position. The expected
    // size is 1 + 13 = 14.
    ASSERT_EQ(elements.size(), 1 + steps.size());
    for (auto* element : elements) {
        EXPECT_EQ(element->GetRefCount(), 1) << "the generator released its reference";
    }

    ASSERT_EQ(elements[0]->GetKind(), usbdk::UsbElementKind::StartOfFrame);
    const auto& sof = static_cast<const usbdk::UsbStartOfFrameElement&>(*elements[0]);
    EXPECT_EQ(sof.packet.time, 0.0);
    // The same bytes are expected for every index in the suite, so the packet does not vary with
    // the frame number.
    EXPECT_EQ(BytesOf(sof.packet), (std::vector<std::uint8_t>{0xA5, 0x00, 0x10}));
    EXPECT_EQ(sof.microframe, 255);
    EXPECT_FALSE(sof.sequenceError);
    ExpectFullSpeed(sof.packet);

    // As long as the largest payload in the script; shorter steps use its first bytes.
    const std::vector<std::uint8_t> zeros(256, 0);
    double previous = sof.packet.time;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "transaction " << i);
        ASSERT_EQ(elements[i + 1]->GetKind(), usbdk::UsbElementKind::Transaction);
        const auto& t = static_cast<const usbdk::UsbTransactionElement&>(*elements[i + 1]);
        const ScriptStep& step = steps[i];
        EXPECT_EQ(BytesOf(t.token), (std::vector<std::uint8_t>{step.token, 0x00, 0x10}));
        ExpectFullSpeed(t.token);
        // previous carries over from one transaction to the next, so a token must also start later
        // than the last packet of the transaction before it.
        EXPECT_GT(t.token.time, previous);
        previous = t.token.time;
        if (step.data == None) {
            EXPECT_FALSE(t.data.IsPresent());
        } else {
            // The time 0.0 is a filler, since only the bytes are compared.
            EXPECT_EQ(BytesOf(t.data),
                      BytesOf(usbdk::UsbPacket(
                          usbdk::MakeDataPacket(step.data, zeros.data(), step.payload), 0.0,
                          usbdk::UsbSpeed::Full)));
            ExpectFullSpeed(t.data);
            EXPECT_GT(t.data.time, previous);
            previous = t.data.time;
        }
        if (step.handshake == None) {
            EXPECT_FALSE(t.handshake.IsPresent());
        } else {
            EXPECT_EQ(BytesOf(t.handshake), (std::vector<std::uint8_t>{step.handshake}));
            ExpectFullSpeed(t.handshake);
            EXPECT_GT(t.handshake.time, previous);
            previous = t.handshake.time;
        }
    }

    // Times are computed in doubles and come out bit for bit.
    const auto& first = static_cast<const usbdk::UsbTransactionElement&>(*elements[1]);
    // The SOF has 3 bytes, so it takes 4 byte times of 0.667 us plus a 2 us gap, 4.667 us in all.
    // The token is equally long, which puts the data at twice that.
    EXPECT_EQ(first.token.time, 4.666666666666667e-06);
    EXPECT_EQ(first.data.time, 9.333333333333334e-06);
    EXPECT_NEAR(demo::SimulatedClock, c.end, 1e-8);
}

// The indexes sit on both sides of each phase change, plus the largest 32-bit value: 4294967295 /
// 1000 is 4294967, which is odd and so not a NAK phase. The ends differ by 47.33 us: the 64-byte
// data packet of the third transaction takes 68 byte times plus 2 us.
INSTANTIATE_TEST_SUITE_P(
    Script, DemonstrationFrame,
    ::testing::Values(FrameCase{0, true, 0.00087267}, FrameCase{999, true, 0.00087267},
                      FrameCase{1000, false, 0.00092}, FrameCase{1999, false, 0.00092},
                      FrameCase{2000, true, 0.00087267}, FrameCase{4294967295u, false, 0.00092}));

TEST(DemonstrationFrameTiming, EveryPacketLastsItsBytesPlusOneAndATwoMicrosecondGap) {
    // Within the first transaction: token (3 bytes) at 4.666...e-06, DATA0 with 256 bytes right
    // after it; the second transaction starts 16 byte times after the end of the first.
    demotest::CollectingSink sink;
    demo::GenerateFrame(0, sink);
    const auto& first = static_cast<const usbdk::UsbTransactionElement&>(*sink.Elements()[1]);
    const auto& second = static_cast<const usbdk::UsbTransactionElement&>(*sink.Elements()[2]);
    const double byteTime = 0.001 / 1500;
    EXPECT_NEAR(first.data.time - first.token.time, 4 * byteTime + 2e-6, 1e-12);
    // 260 is the payload of 256, 3 bytes of packet overhead and the extra one. The 16 byte times
    // come on top of the usual 2 us gap, and only between transactions.
    EXPECT_NEAR(second.token.time - first.data.time, 260 * byteTime + 2e-6 + 16 * byteTime, 1e-12);
    EXPECT_NEAR(second.data.time - second.token.time, 4 * byteTime + 2e-6, 1e-12);
}

} // namespace
