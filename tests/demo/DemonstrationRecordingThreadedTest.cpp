#include "decomposer/UsbFrameDecomposer.h"
#include "demo/DemonstrationAnalyzerFactory.h"
#include "platform/Sleep.h"
#include "platform/TickCount.h"
#include "usbdk/UsbElementSinkChain.h"

#include <gtest/gtest.h>

namespace {

// The application's set-up: the demonstration analyzer records into a chain holding the
// decomposer while this thread, like the view's timer, decays and copies the arrays.
TEST(DemonstrationIntoDecomposer, ViewThreadSeesWholeFramesWhileTheGeneratorRecords) {
    UsbFrameDecomposer decomposer;
    usbdk::UsbElementSinkChain chain;
    chain.Add(&decomposer);
    DemonstrationAnalyzerFactory factory;
    usbdk::IUsbAnalyzer* analyzer = factory.CreateAnalyzer(L"");
    analyzer->StartRecording(&chain, nullptr, nullptr);

    UsbFrameDecomposer::Cells in{};
    UsbFrameDecomposer::Cells out{};
    UsbFrameDecomposer::Cells nak{};
    bool sawIn = false;
    bool sawNak = false;
    const std::uint32_t start = platform::MonotonicTickCount();
    std::uint32_t elapsed = 0;
    while ((elapsed = platform::MonotonicTickCount() - start) < 300 ||
           (!(sawIn && sawNak) && elapsed < 10000)) {
        decomposer.Decay();
        decomposer.CopyCells(in.data(), out.data(), nak.data());
        // The first IN transaction of every frame: token at cells 35..54, its 256-byte data
        // packet at 70..1369; nothing else of the script lands there in inCells. Both are marked
        // in one step, so every copy shows them at one value.
        for (std::size_t i = 0; i < 35; ++i) {
            ASSERT_EQ(in[i], 0) << i;
        }
        for (std::size_t i = 35; i < 1370; ++i) {
            ASSERT_EQ(in[i], i < 55 || i >= 70 ? in[35] : 0) << i;
        }
        sawIn = sawIn || in[35] > 0;
        sawNak = sawNak || nak[2000] > 0 ||
                 std::any_of(nak.begin(), nak.end(), [](auto c) { return c > 0; });
        platform::Sleep(2);
    }
    analyzer->StopRecording();
    analyzer->Release();
    EXPECT_TRUE(sawIn);
    EXPECT_TRUE(sawNak) << "the first second of a recording is a NAK phase";
}

} // namespace
