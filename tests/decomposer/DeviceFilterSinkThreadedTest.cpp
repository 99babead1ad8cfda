// The device filter's settings and statistics are used by the GUI thread while the recording
// thread passes elements through it.

#include "decomposer/DeviceFilterSink.h"
#include "tests/decomposer/DecomposerTestSupport.h"
#include "usbdk/UsbPid.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace decomposertest;

// Counts what reaches it.
class CountingSink : public usbdk::ChainableUsbElementSink {
public:
    void Start() override {}
    void Stop() override {}
    void OnElement(usbdk::UsbElement*) override { ++count; }
    int count = 0;
};

TEST(DeviceFilterSinkThreaded, FilterChangesAndStatisticsWhileElementsPass) {
    DeviceFilterSink filter;
    CountingSink counter;
    filter.next = &counter;
    std::atomic<bool> done{false};

    std::thread recorder([&] {
        auto a = Transaction(usbdk::UsbPacket(usbdk::MakeTokenPacket(usbdk::Pid::In, 3, 1), 0.0,
                                              usbdk::UsbSpeed::Full),
                             usbdk::UsbPacket(), Packet(usbdk::Pid::Ack, 1, 0.00001));
        auto b = Transaction(usbdk::UsbPacket(usbdk::MakeTokenPacket(usbdk::Pid::Out, 5, 2), 0.0,
                                              usbdk::UsbSpeed::Full),
                             usbdk::UsbPacket(), Packet(usbdk::Pid::Ack, 1, 0.00001));
        for (int i = 0; i < 200000; ++i) {
            const double time = i * 0.00005; // ten seconds of bus time
            a->token.time = time;
            b->token.time = time;
            filter.OnElement(a.get());
            filter.OnElement(b.get());
        }
        done = true;
    });
    int looks = 0;
    while (!done) {
        filter.SetFilter(looks % 3 == 0   ? std::nullopt
                         : looks % 3 == 1 ? std::optional<DeviceFilter>(DeviceFilter{3, 1})
                                          : std::optional<DeviceFilter>(DeviceFilter{5, {}}));
        for (const auto& seen : filter.Seen()) {
            EXPECT_TRUE(seen.address == 3 || seen.address == 5);
            EXPECT_GE(seen.busShare, 0.0);
            EXPECT_LE(seen.busShare, 1.0);
        }
        ++looks;
    }
    recorder.join();
    // Each pair passed one or two elements, whatever filter was set at the time.
    EXPECT_GE(counter.count, 200000);
    EXPECT_LE(counter.count, 400000);
    const auto seen = filter.Seen();
    ASSERT_EQ(seen.size(), 2u);
    // 20000 transactions a second of 6 byte times of 2/3 us each.
    EXPECT_NEAR(seen[0].busShare, 20000 * 6 * (2.0 / 3.0) * 1e-6, 1e-3);
}

} // namespace
