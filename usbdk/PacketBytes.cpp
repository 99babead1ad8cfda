#include "usbdk/PacketBytes.h"

#include <cstring>

namespace usbdk {

PacketBytes::PacketBytes(std::uint32_t length) {
    if (length > InlineCapacity) {
        storage_.heap = new std::uint8_t[length]();
    }
    length_ = length;
}

std::uint8_t* PacketBytes::CopyToHeap(const std::uint8_t* data, std::uint32_t length) {
    auto* block = new std::uint8_t[length];
    std::memcpy(block, data, length);
    return block;
}

std::uint8_t* PacketBytes::CopyToHeap(std::uint8_t first, const std::uint8_t* rest,
                                      std::uint32_t restLength) {
    auto* block = new std::uint8_t[restLength + 1];
    block[0] = first;
    std::memcpy(block + 1, rest, restLength);
    return block;
}

void PacketBytes::AssignHeap(const std::uint8_t* data, std::uint32_t length) {
    // Allocate before releasing the old block so that a failure leaves the record unchanged and
    // data may point into it.
    std::uint8_t* block = CopyToHeap(data, length);
    FreeHeap();
    storage_.heap = block;
    length_ = length;
}

bool operator==(const PacketBytes& a, const PacketBytes& b) {
    return a.length_ == b.length_ &&
           (a.length_ == 0 || std::memcmp(a.Data(), b.Data(), a.length_) == 0);
}

} // namespace usbdk
