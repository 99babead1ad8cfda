/*
 * Checks that the storage of released elements is reused by size, that a thread's stock of free
 * blocks is limited, and that recycling can be switched off. Elements come from the factory and go
 * back through Release. The free lists outlast a single test, so the tests measure differences or
 * empty the lists before expecting an exact count.
 */
#include "usbdk/ElementPool.h"

#include <gtest/gtest.h>

#include <vector>

#include "usbdk/UsbElementFactory.h"
#include "usbdk/UsbElements.h"

namespace usbdk {
namespace {

UsbElement* Create(UsbElementKind kind) {
    return GetElementFactory().Create(kind);
}

TEST(ElementPoolTest, ReleasedStorageIsReusedByTheNextElementOfItsSizeWithFreshFields) {
    auto* first = static_cast<UsbTransactionElement*>(Create(UsbElementKind::Transaction));
    // The byte and the time are marks: if the next element inherited old fields, IsEmpty and
    // GetTime below would reveal it.
    const std::uint8_t nak = 0x5A;
    first->handshake.bytes.Assign(&nak, 1);
    first->handshake.time = 1.5;
    // Kept only to compare addresses; it is not dereferenced after the Release.
    void* storage = first;
    first->Release();
    // A split transaction is larger: it does not take the transaction's block.
    UsbElement* split = Create(UsbElementKind::SplitTransaction);
    EXPECT_NE(static_cast<void*>(split), storage);
    auto* second = static_cast<UsbTransactionElement*>(Create(UsbElementKind::Transaction));
    EXPECT_EQ(static_cast<void*>(second), storage);
    EXPECT_EQ(second->GetRefCount(), 1);
    EXPECT_TRUE(second->IsEmpty());
    EXPECT_EQ(second->GetTime(), UnsetTime);
    second->Release();
    split->Release();
}

TEST(ElementPoolTest, AThreadKeepsAtMostItsShareOfFreeBlocks) {
    std::vector<UsbElement*> elements;
    // Makes 100 more than the limit, so that releasing them all must overflow it.
    for (std::uint32_t i = 0; i < ElementPool::MaxFreeBlocks + 100; ++i) {
        elements.push_back(Create(UsbElementKind::KeepAlive));
    }
    const std::uint32_t before = ElementPool::FreeBlocksOfThisThread();
    for (UsbElement* e : elements) {
        e->Release();
    }
    // Both counts are taken after the elements were made, so the difference is what the releases
    // alone added.
    const std::uint32_t added = ElementPool::FreeBlocksOfThisThread() - before;
    EXPECT_GE(added, 100u);
    EXPECT_LE(added, ElementPool::MaxFreeBlocks);
}

TEST(ElementPoolTest, WithRecyclingOffBlocksGoBackToTheHeap) {
    Create(UsbElementKind::Power)->Release();
    EXPECT_GT(ElementPool::FreeBlocksOfThisThread(), 0u);
    ElementPool::SetRecycling(false);
    // Switching recycling off also gives back the blocks this thread already held.
    EXPECT_EQ(ElementPool::FreeBlocksOfThisThread(), 0u);
    Create(UsbElementKind::Power)->Release();
    EXPECT_EQ(ElementPool::FreeBlocksOfThisThread(), 0u);
    // The setting is static and would carry over into later tests. The list is empty at this
    // point, so one release must give exactly one free block.
    ElementPool::SetRecycling(true);
    Create(UsbElementKind::Power)->Release();
    EXPECT_EQ(ElementPool::FreeBlocksOfThisThread(), 1u);
}

} // namespace
} // namespace usbdk
