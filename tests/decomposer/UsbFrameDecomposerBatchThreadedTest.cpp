// The GUI thread's copies wait while the recording thread has a batch open and then see the
// whole batch: a batch of transactions is never shown in part.

#include "DecomposerTestSupport.h"

#include "platform/Thread.h"
#include "usbdk/ElementBatch.h"
#include "usbdk/UsbPid.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

using namespace decomposertest;

TEST(UsbFrameDecomposerBatchThreaded, CopiesSeeWholeBatchesOnly) {
    UsbFrameDecomposer decomposer;
    std::atomic<bool> done{false};
    constexpr int PerBatch = 8;

    platform::Thread recorder;
    ASSERT_TRUE(recorder.Start([&] {
        // Eight IN tokens on the same cells per batch: every copy must show a multiple of
        // eight marks (10 each) on cell 0, until the cell saturates.
        auto token = Transaction(Packet(usbdk::Pid::In, 3, AtCell(0.5)), {}, {});
        auto reset = Make<usbdk::UsbResetElement>(usbdk::UsbElementKind::Reset);
        for (int round = 0; round < 3000; ++round) {
            usbdk::ElementBatch batch;
            decomposer.OnElement(reset.get());
            for (int i = 0; i < PerBatch; ++i) {
                decomposer.OnElement(token.get());
            }
        }
        done = true;
        return 0u;
    }));
    int copies = 0;
    while (!done) {
        const Snapshot s = Copy(decomposer);
        ASSERT_TRUE(s.in[0] == 0 || s.in[0] == 80) << int(s.in[0]);
        ++copies;
    }
    ASSERT_TRUE(recorder.Join(platform::Infinite));
    EXPECT_EQ(Copy(decomposer).in[0], 80);
    EXPECT_GT(copies, 0);
}

} // namespace
