#pragma once

// The bytes of one packet, PID byte first. Up to four bytes live inside the record; longer
// packets own a block of their length from the per-thread block pool (ElementPool). Copies are
// deep.
//
// Every packet on the capture paths is built, moved and destroyed through this record, so the
// inline cases are written here, where the compiler can inline them; only the heap cases are
// out of line.

#include <bit>
#include <cstdint>
#include <cstring>

namespace usbdk {

class PacketBytes {
public:
    static constexpr std::uint32_t InlineCapacity = 4;

    PacketBytes() = default;
    PacketBytes(const std::uint8_t* data, std::uint32_t length) {
        if (length <= InlineCapacity) {
            SetInline(data, length);
        } else {
            storage_.heap = CopyToHeap(data, length);
            length_ = length;
        }
    }
    // The byte first, then restLength bytes from rest: a captured packet whose PID byte the
    // decoder rebuilt, without copying the record first.
    PacketBytes(std::uint8_t first, const std::uint8_t* rest, std::uint32_t restLength) {
        const std::uint32_t length = restLength + 1;
        if (length <= InlineCapacity) {
            std::uint64_t value = first;
            for (std::uint32_t i = 0; i < restLength; ++i) {
                value |= static_cast<std::uint64_t>(rest[i]) << (8 * (i + 1));
            }
            std::memcpy(&storage_, &value, sizeof value);
        } else {
            storage_.heap = CopyToHeap(first, rest, restLength);
        }
        length_ = length;
    }
    // length zero bytes, to be filled through Data().
    explicit PacketBytes(std::uint32_t length);
    PacketBytes(const PacketBytes& other) : PacketBytes(other.Data(), other.length_) {}
    PacketBytes(PacketBytes&& other) noexcept : length_(other.length_), storage_(other.storage_) {
        other.length_ = 0;
        other.storage_ = {};
    }
    PacketBytes& operator=(const PacketBytes& other) {
        if (this != &other) {
            Assign(other.Data(), other.length_);
        }
        return *this;
    }
    PacketBytes& operator=(PacketBytes&& other) noexcept {
        if (this != &other) {
            FreeHeap();
            length_ = other.length_;
            storage_ = other.storage_;
            other.length_ = 0;
            other.storage_ = {};
        }
        return *this;
    }
    ~PacketBytes() { FreeHeap(); }

    // Replaces the content with a copy of length bytes from data.
    void Assign(const std::uint8_t* data, std::uint32_t length) {
        if (length <= InlineCapacity) {
            // SetInline copies first: data may point into this record's own inline bytes.
            std::uint8_t* const oldHeap = IsInline() ? nullptr : storage_.heap;
            const std::uint32_t oldLength = length_;
            SetInline(data, length);
            if (oldHeap != nullptr) {
                FreeBlock(oldHeap, oldLength); // after the copy: data may point into it
            }
            return;
        }
        AssignHeap(data, length);
    }
    // Frees any heap block and leaves the record empty.
    void Reset() {
        FreeHeap();
        storage_ = {};
        length_ = 0;
    }

    std::uint32_t Length() const { return length_; }
    bool IsEmpty() const { return length_ == 0; }
    bool IsInline() const { return length_ <= InlineCapacity; }
    const std::uint8_t* Data() const { return IsInline() ? storage_.inlineBytes : storage_.heap; }
    std::uint8_t* Data() { return IsInline() ? storage_.inlineBytes : storage_.heap; }
    std::uint8_t operator[](std::uint32_t index) const { return Data()[index]; }

    friend bool operator==(const PacketBytes& a, const PacketBytes& b);

private:
    // Up to four bytes into the inline storage, the rest of it zero. The bytes are gathered in
    // a register and stored in one go: byte stores followed by the wide load of a move would
    // stall the store buffer on every packet.
    void SetInline(const std::uint8_t* data, std::uint32_t length) {
        std::uint64_t value = 0;
        if (length == InlineCapacity) {
            std::uint32_t word;
            std::memcpy(&word, data, sizeof word);
            value = word;
        } else {
            for (std::uint32_t i = 0; i < length; ++i) {
                value |= static_cast<std::uint64_t>(data[i]) << (8 * i);
            }
        }
        std::memcpy(&storage_, &value, sizeof value);
        length_ = length;
    }
    void FreeHeap() {
        if (!IsInline()) {
            FreeBlock(storage_.heap, length_);
        }
    }
    static std::uint8_t* AllocateBlock(std::uint32_t length);
    static void FreeBlock(std::uint8_t* block, std::uint32_t length) noexcept;
    static std::uint8_t* CopyToHeap(const std::uint8_t* data, std::uint32_t length);
    static std::uint8_t* CopyToHeap(std::uint8_t first, const std::uint8_t* rest,
                                    std::uint32_t restLength);
    void AssignHeap(const std::uint8_t* data, std::uint32_t length);

    std::uint32_t length_ = 0;
    union Storage {
        std::uint8_t inlineBytes[InlineCapacity];
        std::uint8_t* heap;
    } storage_ = {};
    static_assert(sizeof(Storage) == sizeof(std::uint64_t) &&
                      std::endian::native == std::endian::little,
                  "SetInline writes the inline bytes as one little-endian 64-bit value");
};

} // namespace usbdk
