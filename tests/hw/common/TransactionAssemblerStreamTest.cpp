// A realistic high-speed stream: a recording that starts in the middle of a frame, eight SOFs
// per frame, bulk IN and OUT traffic, NAKed polls, PINGs and split transactions to a
// full-speed device behind a hub.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hw/common/TransactionAssembler.h"
#include "tests/hw/common/TransactionAssemblerRecorder.h"

using namespace assembler_test;
using usbdk::UsbSpeed;
namespace Pid = usbdk::Pid;

namespace {

// Builds a packet stream side by side with the element texts it should yield, plays it through a
// TransactionAssembler and compares. The texts are taken after EndRecording, when late microframe
// numbers have been filled in. Further checks confirm that the first frame's SOFs arrived without
// a number, that element times increase, and that no packet was lost or counted twice.
struct Stream {
    std::vector<Bytes> packets;
    std::vector<double> times;
    // What travelled on the bus, one text per element, SOFs with their true microframe.
    std::vector<std::string> expected;

    void Add(Bytes bytes, double time) {
        packets.push_back(std::move(bytes));
        times.push_back(time);
    }
};

Stream BuildStream() {
    Stream s;
    const std::uint16_t firstFrame = 2046; // crosses the frame number wrap
    const int firstMicroframe = 3;
    double time = 0.0;
    // Here i counts microframes from the start of firstFrame, so 3 to 31 gives 29 of them in
    // frames 2046, 2047, 0 and 1. At i = 16 the sum 2048 is masked to 0.
    for (int i = firstMicroframe; i < 8 * 4; ++i) {
        const auto frame = static_cast<std::uint16_t>((firstFrame + i / 8) & 0x7FF);
        const int microframe = i % 8;
        double t = time;
        // Advances t before returning it, so each packet is later than the one before. The busiest
        // microframe has 15 packets after its SOF, 7.5 microseconds, well short of the next SOF.
        auto next = [&t] { return t += 0.5e-6; };
        s.Add(Sof(frame), t);
        s.expected.push_back("F" + std::to_string(frame) + ":" + std::to_string(microframe));

        s.Add(Token(Pid::In), next());
        s.Add(Data(Pid::Data1, 512), next());
        s.Add(Handshake(Pid::Ack), next());
        s.expected.push_back("T(IN DATA1 ACK)");

        s.Add(Token(Pid::Out), next());
        s.Add(Data(Pid::Data0, 512), next());
        s.Add(Handshake(Pid::Nyet), next());
        s.expected.push_back("T(OUT DATA0 NYET)");

        s.Add(Token(Pid::In), next());
        s.Add(Handshake(Pid::Nak), next());
        s.expected.push_back("T(IN - NAK)");

        if (microframe == 4) {
            s.Add(Split(), next());
            s.Add(Token(Pid::In), next());
            s.Add(Data(Pid::Data0, 64), next());
            s.Add(Handshake(Pid::Ack), next());
            s.expected.push_back("S(SPLIT IN DATA0 ACK)");
            // Isochronous start-split: no handshake, ended by the next SOF.
            s.Add(Split(), next());
            s.Add(Token(Pid::Out), next());
            s.Add(Data(Pid::Data0, 188), next());
            // Listed ahead of the next SOF's text, since the assembler has to deliver this element
            // before the SOF that ends it. Keep this split last in its microframe, or another
            // packet would follow it instead.
            s.expected.push_back("S(SPLIT OUT DATA0 -)");
        }
        if (microframe == 6) {
            s.Add(Token(Pid::Ping), next());
            s.Add(Handshake(Pid::Ack), next());
            s.expected.push_back("T(PING - ACK)");
        }
        time += 125e-6;
    }
    return s;
}

// Counts the packets an element holds, leaving out absent ones: T(IN - NAK) gives 2. An unexpected
// kind gives 0, so the total in the test would fall short.
std::size_t PacketsIn(const usbdk::UsbElement& element) {
    using namespace usbdk;
    auto n = [](const UsbPacket& p) { return p.IsPresent() ? 1u : 0u; };
    switch (element.GetKind()) {
    case UsbElementKind::Packet:
    case UsbElementKind::StartOfFrame:
        return 1;
    case UsbElementKind::Transaction: {
        const auto& t = static_cast<const UsbTransactionElement&>(element);
        return n(t.token) + n(t.data) + n(t.handshake);
    }
    case UsbElementKind::SplitTransaction: {
        const auto& s = static_cast<const UsbSplitTransactionElement&>(element);
        return n(s.split) + n(s.token) + n(s.data) + n(s.handshake);
    }
    case UsbElementKind::ExtendedTransaction: {
        const auto& x = static_cast<const UsbExtendedTransactionElement&>(element);
        return n(x.token) + n(x.extendedToken) + n(x.handshake);
    }
    default:
        return 0;
    }
}

TEST(TransactionAssembler, HighSpeedStreamYieldsTheTrafficThatWasOnTheBus) {
    const Stream stream = BuildStream();
    Recorder recorder;
    TransactionAssembler assembler;
    assembler.BeginRecording(&recorder);
    for (std::size_t i = 0; i < stream.packets.size(); ++i) {
        assembler.PutPacket(stream.packets[i].data(),
                            static_cast<std::uint32_t>(stream.packets[i].size()), stream.times[i],
                            UsbSpeed::High);
    }
    assembler.EndRecording();

    const std::vector<std::string> now = recorder.Now();
    // Compares the present texts, not those on arrival, because expected holds the true
    // microframes 3 to 7 for the first frame.
    EXPECT_EQ(now, stream.expected);

    // The SOFs of the partial first frame were delivered undetermined.
    std::size_t undetermined = 0;
    for (std::size_t i = 0; i < now.size(); ++i) {
        if (now[i].rfind("F2046:", 0) == 0) {
            EXPECT_EQ(recorder.entries[i].onArrival, "F2046:255");
            ++undetermined;
        }
    }
    // Microframes 3 to 7 make five; the count also keeps the loop from passing without a match.
    EXPECT_EQ(undetermined, 5u);

    std::size_t packets = 0;
    // Below the first packet's time of 0.0, so that the strict comparison holds for the first
    // element too.
    double previousTime = -1.0;
    for (const Recorder::Entry& entry : recorder.entries) {
        packets += PacketsIn(*entry.element);
        EXPECT_GT(entry.element->GetTime(), previousTime) << entry.onArrival;
        previousTime = entry.element->GetTime();
    }
    // Each microframe has 9 packets, plus 7 in each of four microframes 4 and 2 in each of four
    // microframes 6: 261 + 28 + 8 = 297.
    EXPECT_EQ(packets, stream.packets.size());
}

} // namespace
