// The descriptor catalogue is shared by every caller; lookups and whole-file reads into
// separate records may run on several threads at once, including the catalogue's first use.
#include "hw/trigger/DescriptorCatalogue.h"
#include "hw/trigger/TriggerConfigurationFile.h"
#include "tests/hw/trigger/TriggerTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>
#include <vector>

namespace {

TEST(TriggerCatalogueThreadedTest, ConcurrentReadsAndLookupsAgree) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 200;
    const std::string text =
        "header\n"
        "External Events:=Token Packets:=x:=Token IN PID:=Match\n"
        "External Events:=Token Packets:=x:=Device Address:=Match if Equal to 5\n"
        "Sequencers:=Sequencer 1:=x:=2nd event:=Counter 1 Event\n"
        "Sequencers:=Sequencer 1:=x:=Trigger out:=Yes\n";
    // The 2nd event of sequencer 1 is the high half of byte 30: event 9 over the untouched 0xF
    // gives 0x9F. The same line sets bit 9 of that sequencer's mask in bytes 38 and 39, hence 0x02
    // in byte 39.
    const std::vector<std::uint8_t> expected =
        DefaultBytesWith({{8, 0x01}, {9, 0x05}, {11, 0x01}, {30, 0x9F}, {39, 0x02}, {45, 0x08}});

    // Sized before the threads start and never resized, so each thread can count in its own
    // element without a lock.
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The index is captured by value because the loop goes on changing it; the rest is shared
        // by reference and only read, apart from the counters.
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                TriggerConfiguration record = DefaultTriggerConfiguration();
                std::istringstream in(text);
                ReadTriggerConfiguration(in, record);
                const SettingDescriptorRef held =
                    FindDescriptor(GetDescriptorCatalogue().Sequencer, L"4ST EVENT");
                if (BytesOf(record) != expected || !held) {
                    ++mismatches[t];
                }
            }
        });
    }
    // Joining comes before the counters are read and before the captured locals go away.
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches, std::vector<int>(kThreads, 0));
}

} // namespace
