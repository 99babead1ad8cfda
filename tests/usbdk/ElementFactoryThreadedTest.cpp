#include "usbdk/UsbElementFactory.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace usbdk {
namespace {

// The first uses of the element factory race on several threads; all see one factory and
// every element they create and release is intact.
TEST(ElementFactoryThreadedTest, ConcurrentFirstUseYieldsOneFactory) {
    constexpr int ThreadCount = 8;
    std::vector<UsbElementFactory*> seen(ThreadCount, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < ThreadCount; ++i) {
        threads.emplace_back([&seen, i] {
            UsbElementFactory& factory = GetElementFactory();
            seen[i] = &factory;
            for (int n = 0; n < 1000; ++n) {
                UsbElement* e = factory.Create(static_cast<std::uint32_t>(n % 11));
                ASSERT_NE(e, nullptr);
                ASSERT_EQ(e->GetRefCount(), 1);
                e->Release();
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (UsbElementFactory* f : seen) {
        EXPECT_EQ(f, &GetElementFactory());
    }
}

} // namespace
} // namespace usbdk
