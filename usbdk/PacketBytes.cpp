/*
 * Implements the heap side of the record, for packets over four bytes. AllocateBlock and FreeBlock
 * wrap the pool; the CopyToHeap helpers fill a new block but leave length_ and storage_ for their
 * caller to set.
 */
#include "usbdk/PacketBytes.h"

#include "usbdk/ElementPool.h"

#include <cstring>

namespace usbdk {

PacketBytes::PacketBytes(std::uint32_t length) {
    if (length > InlineCapacity) {
        storage_.heap = AllocateBlock(length);
        // A recycled pool block still holds old bytes; the inline case is already zero from the
        // initializer of storage_.
        std::memset(storage_.heap, 0, length);
    }
    length_ = length;
}

std::uint8_t* PacketBytes::CopyToHeap(const std::uint8_t* data, std::uint32_t length) {
    std::uint8_t* const block = AllocateBlock(length);
    std::memcpy(block, data, length);
    return block;
}

std::uint8_t* PacketBytes::CopyToHeap(std::uint8_t first, const std::uint8_t* rest,
                                      std::uint32_t restLength) {
    std::uint8_t* const block = AllocateBlock(restLength + 1);
    block[0] = first;
    std::memcpy(block + 1, rest, restLength);
    return block;
}

std::uint8_t* PacketBytes::AllocateBlock(std::uint32_t length) {
    return static_cast<std::uint8_t*>(ElementPool::Allocate(length));
}

void PacketBytes::FreeBlock(std::uint8_t* block, std::uint32_t length) noexcept {
    // The pool picks the free list from length, so it must equal the allocated length: 20 bytes
    // belong to class 2, a 32-byte block.
    ElementPool::Free(block, length);
}

void PacketBytes::AssignHeap(const std::uint8_t* data, std::uint32_t length) {
    // Allocate before releasing the old block so that a failure leaves the record unchanged and
    // data may point into it.
    std::uint8_t* block = CopyToHeap(data, length);
    // FreeHeap reads the old length_ and storage_, so both are replaced only afterwards.
    FreeHeap();
    storage_.heap = block;
    length_ = length;
}

bool operator==(const PacketBytes& a, const PacketBytes& b) {
    return a.length_ == b.length_ &&
           (a.length_ == 0 || std::memcmp(a.Data(), b.Data(), a.length_) == 0);
}

} // namespace usbdk
