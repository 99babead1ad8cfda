// Inside an ElementBatch the decomposer takes its lock at the first element and lets go when
// the batch closes: the cells are those of marking element by element, and the lock is free
// again afterwards.

#include "decomposer/UsbFrameDecomposer.h"
#include "tests/decomposer/DecomposerTestSupport.h"
#include "usbdk/ElementBatch.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace decomposertest;
using usbdk::ElementBatch;
using usbdk::UsbElementKind;
using usbdk::UsbSpeed;
namespace Pid = usbdk::Pid;

// A few frames of SOFs, IN, OUT and NAKed transactions, a split one, a reset in the middle and a
// keep-alive: every kind the decomposer looks at, in an order where each changes the next.
std::vector<ElementPtr<usbdk::UsbElement>> Script(int repeats) {
    std::vector<ElementPtr<usbdk::UsbElement>> script;
    auto add = [&](auto element) { script.emplace_back(element.release()); };
    for (int r = 0; r < repeats; ++r) {
        const double base = r * 0.001;
        auto sof = Make<usbdk::UsbStartOfFrameElement>(UsbElementKind::StartOfFrame);
        sof->packet = Packet(Pid::Sof, 3, base, UsbSpeed::Full);
        add(std::move(sof));
        add(Transaction(Packet(Pid::In, 3, base + AtCell(40)),
                        Packet(Pid::Data0, 20, base + AtCell(80)),
                        Packet(Pid::Ack, 1, base + AtCell(300))));
        add(Transaction(Packet(Pid::In, 3, base + AtCell(500)), {},
                        Packet(Pid::Nak, 1, base + AtCell(530))));
        add(Transaction(Packet(Pid::Out, 3, base + AtCell(900)),
                        Packet(Pid::Data1, 9, base + AtCell(930)), {}));
        auto split = Make<usbdk::UsbSplitTransactionElement>(UsbElementKind::SplitTransaction);
        split->split = Packet(Pid::Split, 4, base + AtCell(1500));
        split->token = Packet(Pid::In, 3, base + AtCell(1530));
        split->handshake = Packet(Pid::Nak, 1, base + AtCell(1560));
        add(std::move(split));
        if (r == 1) {
            add(Make<usbdk::UsbResetElement>(UsbElementKind::Reset));
        }
        auto keepAlive = Make<usbdk::UsbKeepAliveElement>(UsbElementKind::KeepAlive);
        keepAlive->time = base + 0.0004;
        add(std::move(keepAlive));
        add(Transaction(Packet(Pid::In, 3, base + 0.0004 + AtCell(10)), {},
                        Packet(Pid::Nak, 1, base + 0.0004 + AtCell(40))));
    }
    return script;
}

bool Same(const Snapshot& a, const Snapshot& b) {
    return a.in == b.in && a.out == b.out && a.nak == b.nak;
}

TEST(UsbFrameDecomposerBatch, MarksWhatElementByElementMarkingGivesAndFreesTheLock) {
    const auto script = Script(4);
    UsbFrameDecomposer plain;
    for (const auto& e : script) {
        plain.OnElement(e.get());
    }
    UsbFrameDecomposer batched;
    for (int round = 0; round < 2; ++round) {
        batched.Start();
        {
            ElementBatch batch;
            ElementBatch inner; // joins the outer batch
            for (const auto& e : script) {
                batched.OnElement(e.get());
            }
        }
        // Copy takes the lock: it would never return if the batch had kept it.
        EXPECT_TRUE(Same(Copy(batched), Copy(plain))) << "round " << round;
        EXPECT_EQ(batched.GetFrameStart(), plain.GetFrameStart());
    }
    for (const auto& e : script) {
        EXPECT_EQ(e->GetRefCount(), 1) << "no reference kept";
    }
}

TEST(UsbFrameDecomposerBatch, WithoutABatchEachElementShowsAtOnce) {
    UsbFrameDecomposer decomposer;
    const auto t = Transaction(Packet(Pid::In, 3, AtCell(0)), {}, {});
    decomposer.OnElement(t.get());
    EXPECT_EQ(Copy(decomposer).in[0], 10);
    // A batch in which the decomposer gets nothing to mark leaves the lock alone.
    {
        ElementBatch batch;
        auto power = Make<usbdk::UsbPowerElement>(UsbElementKind::Power);
        decomposer.OnElement(power.get());
    }
    EXPECT_EQ(Copy(decomposer).in[0], 10);
}

} // namespace
