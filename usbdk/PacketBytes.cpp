#include "usbdk/PacketBytes.h"

#include <cstring>
#include <utility>

namespace usbdk {

PacketBytes::PacketBytes(const std::uint8_t* data, std::uint32_t length) {
    Assign(data, length);
}

PacketBytes::PacketBytes(std::uint32_t length) {
    if (length > InlineCapacity) {
        storage_.heap = new std::uint8_t[length]();
    }
    length_ = length;
}

PacketBytes::PacketBytes(const PacketBytes& other) {
    Assign(other.Data(), other.length_);
}

PacketBytes::PacketBytes(PacketBytes&& other) noexcept
    : length_(other.length_), storage_(other.storage_) {
    other.length_ = 0;
    other.storage_ = {};
}

PacketBytes& PacketBytes::operator=(const PacketBytes& other) {
    if (this != &other) {
        Assign(other.Data(), other.length_);
    }
    return *this;
}

PacketBytes& PacketBytes::operator=(PacketBytes&& other) noexcept {
    if (this != &other) {
        Reset();
        length_ = std::exchange(other.length_, 0);
        storage_ = std::exchange(other.storage_, {});
    }
    return *this;
}

PacketBytes::~PacketBytes() {
    Reset();
}

void PacketBytes::Assign(const std::uint8_t* data, std::uint32_t length) {
    if (length <= InlineCapacity) {
        // Copy first: data may point into this record's own inline bytes.
        std::uint8_t copy[InlineCapacity] = {};
        if (length > 0) {
            std::memcpy(copy, data, length);
        }
        Reset();
        std::memcpy(storage_.inlineBytes, copy, InlineCapacity);
        length_ = length;
        return;
    }
    // Allocate before releasing the old block so that a failure leaves the record unchanged and
    // data may point into it.
    auto* block = new std::uint8_t[length];
    std::memcpy(block, data, length);
    Reset();
    storage_.heap = block;
    length_ = length;
}

void PacketBytes::Reset() {
    if (!IsInline()) {
        delete[] storage_.heap;
    }
    storage_ = {};
    length_ = 0;
}

bool operator==(const PacketBytes& a, const PacketBytes& b) {
    return a.length_ == b.length_ &&
           (a.length_ == 0 || std::memcmp(a.Data(), b.Data(), a.length_) == 0);
}

} // namespace usbdk
