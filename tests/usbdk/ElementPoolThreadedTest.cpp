#include "usbdk/ElementPool.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "usbdk/UsbElementFactory.h"
#include "usbdk/UsbElements.h"

namespace usbdk {
namespace {

// Elements made on one thread and released on another (the assembler's first pending elements
// are made on the main thread and released on the acquisition thread): the storage goes to the
// releasing thread's lists, and a thread that ends gives its lists back (LeakSanitizer reports
// any block left behind).
TEST(ElementPoolThreadedTest, StorageFollowsTheReleasingThreadAndIsFreedWhenItEnds) {
    std::vector<UsbElement*> made;
    for (int i = 0; i < 300; ++i) {
        made.push_back(GetElementFactory().Create(static_cast<std::uint32_t>(i % 11)));
    }
    const std::uint32_t mine = ElementPool::FreeBlocksOfThisThread();
    std::uint32_t theirs = 0;
    std::thread releaser([&] {
        for (UsbElement* e : made) {
            e->Release();
        }
        theirs = ElementPool::FreeBlocksOfThisThread();
        // Reused here, on the releasing thread.
        for (int i = 0; i < 300; ++i) {
            UsbElement* e = GetElementFactory().Create(static_cast<std::uint32_t>(i % 11));
            ASSERT_EQ(e->GetRefCount(), 1);
            e->Release();
        }
    });
    releaser.join();
    EXPECT_EQ(theirs, 300u);
    EXPECT_EQ(ElementPool::FreeBlocksOfThisThread(), mine);
}

TEST(ElementPoolThreadedTest, ThreadsRecycleWithoutSharingBlocks) {
    constexpr int ThreadCount = 6;
    std::vector<std::thread> threads;
    for (int t = 0; t < ThreadCount; ++t) {
        threads.emplace_back([] {
            std::vector<UsbTransactionElement*> live;
            for (int n = 0; n < 20000; ++n) {
                auto* e = static_cast<UsbTransactionElement*>(
                    GetElementFactory().Create(UsbElementKind::Transaction));
                ASSERT_TRUE(e->IsEmpty());
                e->token.time = n;
                live.push_back(e);
                if (live.size() > 8) {
                    ASSERT_EQ(live.front()->token.time, n - 8);
                    live.front()->Release();
                    live.erase(live.begin());
                }
            }
            for (auto* e : live) {
                e->Release();
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
}

} // namespace
} // namespace usbdk
