#include "DecomposerTestSupport.h"

#include "platform/Thread.h"
#include "usbdk/UsbPid.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

using namespace decomposertest;

// The recording thread marks transactions and resets while the GUI thread decays and copies.
// A packet's cells are always raised together and decayed together, so every copy must show
// each packet's cells at one value: a copy or decay interleaving with a marking would not.
TEST(UsbFrameDecomposerThreaded, CopiesNeverShowAHalfMarkedElement) {
    UsbFrameDecomposer decomposer;
    std::atomic<bool> done{false};
    std::atomic<int> marked{0};

    platform::Thread recorder;
    ASSERT_TRUE(recorder.Start([&] {
        // IN data packet of 259 bytes covers cells 70..1369; its NAKed twin covers the same
        // cells of nakCells.
        auto in = Transaction(Packet(usbdk::Pid::In, 3, AtCell(0.5)),
                              Packet(usbdk::Pid::Data0, 259, AtCell(70.5)), {});
        auto nak = Transaction(Packet(usbdk::Pid::In, 3, AtCell(0.5)),
                               Packet(usbdk::Pid::Data0, 259, AtCell(70.5)),
                               Packet(usbdk::Pid::Nak, 1, AtCell(1500.5)));
        auto reset = Make<usbdk::UsbResetElement>(usbdk::UsbElementKind::Reset);
        for (int i = 0; i < 20000; ++i) {
            decomposer.OnElement(in.get());
            decomposer.OnElement(nak.get());
            if (i % 97 == 0) {
                decomposer.OnElement(reset.get());
            }
            ++marked;
        }
        done = true;
        return 0u;
    }));

    int copies = 0;
    while (!done || copies < 10) {
        decomposer.Decay();
        const Snapshot s = Copy(decomposer);
        for (const auto* cells : {&s.in, &s.nak}) {
            const std::uint8_t token = (*cells)[0];
            for (std::size_t i = 1; i < 20; ++i) {
                ASSERT_EQ((*cells)[i], token) << "token cell " << i;
            }
            const std::uint8_t data = (*cells)[70];
            for (std::size_t i = 71; i < 1370; ++i) {
                ASSERT_EQ((*cells)[i], data) << "data cell " << i;
            }
            // The token and data of one transaction are marked under one lock hold.
            ASSERT_EQ(token, data);
        }
        ++copies;
    }
    ASSERT_TRUE(recorder.Join(platform::Infinite));
    EXPECT_EQ(marked.load(), 20000);
}

} // namespace
