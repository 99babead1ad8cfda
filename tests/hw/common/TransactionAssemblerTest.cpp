// Grouping of packets into transactions, split and extended-token transactions, and when each
// element is delivered.

#include <gtest/gtest.h>

#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "hw/common/TransactionAssembler.h"
#include "tests/hw/common/TransactionAssemblerRecorder.h"

using namespace assembler_test;
using usbdk::UsbSpeed;
namespace Pid = usbdk::Pid;

namespace {

// Feeds packets one by one, tagging what arrives with the index of the packet being fed, or "E"
// for what EndRecording delivers.
std::vector<std::string> Assemble(const std::vector<Bytes>& packets, UsbSpeed speed) {
    // Declared before the assembler so that it outlives it: the assembler delivers through this
    // pointer from BeginRecording on.
    Recorder recorder;
    TransactionAssembler assembler;
    assembler.BeginRecording(&recorder);
    for (std::size_t i = 0; i < packets.size(); ++i) {
        // Set before the call because elements are delivered inside PutPacket: "2:" marks what the
        // third packet set off.
        recorder.tag = std::to_string(i);
        assembler.PutPacket(packets[i].data(), static_cast<std::uint32_t>(packets[i].size()),
                            1e-6 * static_cast<double>(i), speed);
    }
    // An element still pending after the last packet shows as "E:" and not under that packet's
    // index.
    recorder.tag = "E";
    assembler.EndRecording();
    return recorder.Arrivals();
}

// One packet sequence and the exact arrivals it must give. After the tag comes a letter for the
// kind of element, then its slots: T has token, data and handshake, S puts the split before these
// three, X has the EXT token, the extended token and the handshake. A "-" is a slot that no packet
// filled.
struct GroupingCase {
    const char* name;
    UsbSpeed speed;
    std::vector<Bytes> packets;
    std::vector<std::string> expected;
};

// Begins with the DATA0 PID, 0xC3, so its bytes alone do not tell it from a data packet. It counts
// as an extended token only right after an EXT token.
const Bytes ExtendedToken = {Pid::Data0, 0x12, 0x34};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const GroupingCase& c, std::ostream* os) {
    *os << c.name;
}

// A packet that does not fit the pending transaction closes it first. In
// SecondDataStartsItsOwnTransaction packet 1 fills the data slot, so packet 2 sends out the OUT
// transaction under tag 2 and opens one without a token, which the ACK of packet 3 completes.
// Where one packet causes two deliveries, as the SOF in IsochronousOutEndsAtSof does, the older
// transaction comes first under the same tag.
const GroupingCase GroupingCases[] = {
    {"InDataAck",
     UsbSpeed::Full,
     {Token(Pid::In), Data(Pid::Data1, 8), Handshake(Pid::Ack)},
     {"2:T(IN DATA1 ACK)"}},
    {"NakedPolls",
     UsbSpeed::Full,
     {Token(Pid::In), Handshake(Pid::Nak), Token(Pid::In), Handshake(Pid::Nak)},
     {"1:T(IN - NAK)", "3:T(IN - NAK)"}},
    {"IsochronousOutEndsAtSof",
     UsbSpeed::Full,
     {Token(Pid::Out), Data(Pid::Data0, 64), Sof(7)},
     {"2:T(OUT DATA0 -)", "2:F7:254"}},
    {"PendingUntilEndRecording",
     UsbSpeed::Full,
     {Token(Pid::Setup), Data(Pid::Data0, 8)},
     {"E:T(SETUP DATA0 -)"}},
    {"SecondDataStartsItsOwnTransaction",
     UsbSpeed::Full,
     {Token(Pid::Out), Data(Pid::Data0, 4), Data(Pid::Data1, 4), Handshake(Pid::Ack)},
     {"2:T(OUT DATA0 -)", "3:T(- DATA1 ACK)"}},
    {"TokenEndsTokenOnlyTransaction",
     UsbSpeed::Full,
     {Token(Pid::In), Token(Pid::Out), Data(Pid::Data0), Handshake(Pid::Ack)},
     {"1:T(IN - -)", "3:T(OUT DATA0 ACK)"}},
    {"LoneHandshake", UsbSpeed::Full, {Handshake(Pid::Ack)}, {"0:T(- - ACK)"}},
    {"PreAnnouncesLowSpeedPackets",
     UsbSpeed::Full,
     {Handshake(Pid::Pre), Token(Pid::In), Data(Pid::Data1, 1), Handshake(Pid::Pre),
      Handshake(Pid::Ack)},
     {"4:T(IN/pre DATA1 ACK/pre)"}},
    {"InvalidPidDeliversPendingFirst",
     UsbSpeed::Full,
     {Token(Pid::In), Data(Pid::Data0, 2), {0x00, 0x11}},
     {"2:T(IN DATA0 -)", "2:P(00)"}},
    {"SplitInDataAck",
     UsbSpeed::High,
     {Split(), Token(Pid::In), Data(Pid::Data0, 64), Handshake(Pid::Ack)},
     {"3:S(SPLIT IN DATA0 ACK)"}},
    {"SplitInNyet",
     UsbSpeed::High,
     {Split(), Token(Pid::In), Handshake(Pid::Nyet)},
     {"2:S(SPLIT IN - NYET)"}},
    {"SplitAfterSplit",
     UsbSpeed::High,
     {Split(), Split()},
     {"1:S(SPLIT - - -)", "E:S(SPLIT - - -)"}},
    {"ErrClosesSplitAtHighSpeed",
     UsbSpeed::High,
     {Split(), Token(Pid::In), Handshake(Pid::Err)},
     {"2:S(SPLIT IN - ERR)"}},
    {"LoneErrAtHighSpeed", UsbSpeed::High, {Handshake(Pid::Err)}, {"0:T(- - ERR)"}},
    {"DataAfterSplitData",
     UsbSpeed::High,
     {Split(), Token(Pid::Out), Data(Pid::Data0, 8), Data(Pid::Data1, 8)},
     {"3:S(SPLIT OUT DATA0 -)", "E:T(- DATA1 -)"}},
    {"TokenAfterSplitToken",
     UsbSpeed::High,
     {Split(), Token(Pid::In), Token(Pid::In)},
     {"2:S(SPLIT IN - -)", "E:T(IN - -)"}},
    {"InvalidPidDeliversPendingSplit",
     UsbSpeed::High,
     {Split(), Token(Pid::In), {0x00}},
     {"2:S(SPLIT IN - -)", "2:P(00)"}},
    {"ExtendedTokenTransaction",
     UsbSpeed::High,
     {Token(Pid::Ext), ExtendedToken, Handshake(Pid::Ack)},
     {"2:X(EXT x:C3 ACK)"}},
    {"Data0AfterExtendedToken",
     UsbSpeed::High,
     {Token(Pid::Ext), ExtendedToken, Data(Pid::Data0, 8), Handshake(Pid::Ack)},
     {"2:X(EXT x:C3 -)", "3:T(- DATA0 ACK)"}},
    {"DataRightAfterExtToken",
     UsbSpeed::High,
     {Token(Pid::Ext), Data(Pid::Data1, 8), Handshake(Pid::Ack)},
     {"1:X(EXT - -)", "2:T(- DATA1 ACK)"}},
    {"TokenEndsExtendedTransaction",
     UsbSpeed::High,
     {Token(Pid::Ext), ExtendedToken, Token(Pid::In), Handshake(Pid::Nak)},
     {"2:X(EXT x:C3 -)", "3:T(IN - NAK)"}},
};

class Grouping : public testing::TestWithParam<GroupingCase> {};

// Whole lists are compared, so an element that is missing, extra, out of order or delivered one
// packet late fails the case.
TEST_P(Grouping, DeliversElementsInBusOrderAsSoonAsComplete) {
    EXPECT_EQ(Assemble(GetParam().packets, GetParam().speed), GetParam().expected);
}

// The case name becomes part of the test name, so it must be unique in the table and free of
// spaces and hyphens.
INSTANTIATE_TEST_SUITE_P(TransactionAssembler, Grouping, testing::ValuesIn(GroupingCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TransactionAssembler, SlotsKeepTimeSpeedAndBytesOfEachPacket) {
    Recorder recorder;
    TransactionAssembler assembler;
    assembler.BeginRecording(&recorder);
    const Bytes token = Token(Pid::In);
    Bytes data = Data(Pid::Data1, 512);
    // Overwrites the payload only: byte 0, the PID, and the last two bytes stay as they were. The
    // values wrap at 256, so index 37 gives 259 - 256 = 3, and neighbouring bytes differ, which
    // exposes a shifted copy.
    for (std::size_t i = 1; i + 2 < data.size(); ++i) {
        data[i] = static_cast<std::uint8_t>(i * 7);
    }
    const Bytes ack = Handshake(Pid::Ack);
    assembler.PutPacket(token.data(), 3, 1.25, UsbSpeed::High);
    assembler.PutPacket(data.data(), static_cast<std::uint32_t>(data.size()), 1.5, UsbSpeed::High);
    assembler.PutPacket(ack.data(), 1, 1.75, UsbSpeed::High);

    ASSERT_EQ(recorder.entries.size(), 1u);
    // The cast is unchecked and relies on IN, DATA1, ACK arriving as a plain transaction element,
    // completed by the ACK without a Flush.
    const auto& t = static_cast<const usbdk::UsbTransactionElement&>(*recorder.entries[0].element);
    struct Slot {
        const usbdk::UsbPacket& packet;
        const Bytes& bytes;
        double time;
    };
    for (const Slot& slot :
         {Slot{t.token, token, 1.25}, Slot{t.data, data, 1.5}, Slot{t.handshake, ack, 1.75}}) {
        EXPECT_EQ(slot.packet.time, slot.time);
        EXPECT_EQ(slot.packet.speed, UsbSpeed::High);
        EXPECT_FALSE(slot.packet.extended);
        // Must stop the test on a mismatch, because the next check reads slot.bytes.size() bytes
        // from the packet's buffer.
        ASSERT_EQ(slot.packet.bytes.Length(), slot.bytes.size());
        EXPECT_EQ(Bytes(slot.packet.bytes.Data(), slot.packet.bytes.Data() + slot.bytes.size()),
                  slot.bytes);
    }
    // The element takes the time of its first packet, 1.25, not that of the ACK that completed it.
    EXPECT_EQ(t.GetTime(), 1.25);
}

TEST(TransactionAssembler, EmptyPacketsAreIgnoredAndPreSurvivesThemAndFlush) {
    Recorder recorder;
    TransactionAssembler assembler;
    assembler.BeginRecording(&recorder);
    const Bytes pre = Handshake(Pid::Pre);
    const Bytes in = Token(Pid::In);
    // PRE gives no element of its own; it marks the next packet that has content.
    assembler.PutPacket(pre.data(), 1, 0.0, UsbSpeed::Full);
    // Either a null pointer or a zero length makes a packet empty. Neither call may use up the PRE
    // mark or start a transaction.
    assembler.PutPacket(nullptr, 3, 0.1, UsbSpeed::Full);
    assembler.PutPacket(in.data(), 0, 0.2, UsbSpeed::Full);
    assembler.Flush();
    EXPECT_TRUE(recorder.entries.empty());
    assembler.PutPacket(in.data(), 3, 0.3, UsbSpeed::Full);
    // The mark went to the IN before, so this one, which also closes that transaction, arrives
    // without "/pre".
    assembler.PutPacket(in.data(), 3, 0.4, UsbSpeed::Full);
    assembler.EndRecording();
    EXPECT_EQ(recorder.Arrivals(), (std::vector<std::string>{"T(IN/pre - -)", "T(IN - -)"}));
}

TEST(TransactionAssembler, FlushDeliversWhatIsPendingOnce) {
    Recorder recorder;
    TransactionAssembler assembler;
    assembler.BeginRecording(&recorder);
    const Bytes split = Split();
    const Bytes in = Token(Pid::In);
    assembler.PutPacket(split.data(), 4, 0.0, UsbSpeed::High);
    assembler.PutPacket(in.data(), 3, 0.1, UsbSpeed::High);
    assembler.Flush();
    assembler.Flush();
    // The flush ended the split as well, so this IN opens an ordinary transaction: T, not S.
    assembler.PutPacket(in.data(), 3, 0.2, UsbSpeed::High);
    assembler.Flush();
    EXPECT_EQ(recorder.Arrivals(), (std::vector<std::string>{"S(SPLIT IN - -)", "T(IN - -)"}));
}

TEST(TransactionAssembler, BeginRecordingStartsAfreshWithoutDelivering) {
    Recorder first;
    Recorder second;
    TransactionAssembler assembler;
    assembler.BeginRecording(&first);
    const Bytes sof5 = Sof(5);
    const Bytes sof8 = Sof(8);
    const Bytes sof100 = Sof(100);
    const Bytes ext = Token(Pid::Ext);
    assembler.PutPacket(sof5.data(), 3, 0.0, UsbSpeed::Full);
    assembler.PutPacket(sof100.data(), 3, 0.001, UsbSpeed::High);
    // Leaves an extended transaction open when the recording is replaced. Neither recorder may get
    // an X element for it.
    assembler.PutPacket(ext.data(), 3, 0.002, UsbSpeed::High);

    assembler.BeginRecording(&second);
    assembler.BeginRecording(&second);
    EXPECT_TRUE(second.entries.empty());
    // A 0xC3 packet is DATA0 here: the EXT token belonged to the earlier recording.
    assembler.PutPacket(ExtendedToken.data(), 3, 1.0, UsbSpeed::High);
    // The first SOF of a recording is never out of sequence.
    assembler.PutPacket(sof8.data(), 3, 1.001, UsbSpeed::Full);
    assembler.EndRecording();

    EXPECT_EQ(second.Arrivals(), (std::vector<std::string>{"T(- DATA0 -)", "F8:254"}));
    // The undetermined SOF of the earlier recording was let go without a number.
    EXPECT_EQ(first.Now(), (std::vector<std::string>{"F5:254", "F100:255!"}));
}

// Keeps a reference on every element and fails, as on an allocation failure, for the first one.
class ThrowingSink : public Recorder {
public:
    void OnElement(usbdk::UsbElement* element) override {
        // Records the element before throwing, so the test can still look at it and at its
        // reference count.
        Recorder::OnElement(element);
        // The list holds one entry only during the first delivery, so later ones go through.
        if (entries.size() == 1) {
            throw std::bad_alloc();
        }
    }
};

TEST(TransactionAssembler, SinkFailurePropagatesWithoutLeakingTheElement) {
    const struct {
        const char* name;
        UsbSpeed speed;
        std::vector<Bytes> packets;
        std::string delivered;
    } cases[] = {
        {"transaction", UsbSpeed::Full, {Token(Pid::In), Handshake(Pid::Nak)}, "T(IN - NAK)"},
        {"sof", UsbSpeed::Full, {Sof(3)}, "F3:254"},
        {"packet", UsbSpeed::Full, {{0x00}}, "P(00)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ThrowingSink sink;
        TransactionAssembler assembler;
        assembler.BeginRecording(&sink);
        // Stops one packet short, since only the last one sets off the delivery that throws: the
        // transaction case feeds its IN here, the one-packet cases feed nothing.
        for (std::size_t i = 0; i + 1 < c.packets.size(); ++i) {
            assembler.PutPacket(c.packets[i].data(),
                                static_cast<std::uint32_t>(c.packets[i].size()), 0.0, c.speed);
        }
        const Bytes& last = c.packets.back();
        EXPECT_THROW(
            assembler.PutPacket(last.data(), static_cast<std::uint32_t>(last.size()), 0.0, c.speed),
            std::bad_alloc);
        ASSERT_EQ(sink.Arrivals(), std::vector<std::string>{c.delivered});
        // Only the sink's own reference is left.
        EXPECT_EQ(sink.entries[0].element->GetRefCount(), 1);

        // The assembler goes on with nothing pending.
        const Bytes ack = Handshake(Pid::Ack);
        // A leftover IN would show in the token slot, so a bare T(- - ACK) proves that nothing was
        // held over.
        assembler.PutPacket(ack.data(), 1, 1.0, c.speed);
        EXPECT_EQ(sink.Arrivals(), (std::vector<std::string>{c.delivered, "T(- - ACK)"}));
    }
}

} // namespace
