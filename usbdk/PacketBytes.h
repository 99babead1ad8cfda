#pragma once

// The bytes of one packet, PID byte first. Up to four bytes live inside the record; longer
// packets own a heap block of exactly their length. Copies are deep.

#include <cstdint>

namespace usbdk {

class PacketBytes {
public:
    static constexpr std::uint32_t InlineCapacity = 4;

    PacketBytes() = default;
    PacketBytes(const std::uint8_t* data, std::uint32_t length);
    // length zero bytes, to be filled through Data().
    explicit PacketBytes(std::uint32_t length);
    PacketBytes(const PacketBytes& other);
    PacketBytes(PacketBytes&& other) noexcept;
    PacketBytes& operator=(const PacketBytes& other);
    PacketBytes& operator=(PacketBytes&& other) noexcept;
    ~PacketBytes();

    // Replaces the content with a copy of length bytes from data.
    void Assign(const std::uint8_t* data, std::uint32_t length);
    // Frees any heap block and leaves the record empty.
    void Reset();

    std::uint32_t Length() const { return length_; }
    bool IsEmpty() const { return length_ == 0; }
    bool IsInline() const { return length_ <= InlineCapacity; }
    const std::uint8_t* Data() const { return IsInline() ? storage_.inlineBytes : storage_.heap; }
    std::uint8_t* Data() { return IsInline() ? storage_.inlineBytes : storage_.heap; }
    std::uint8_t operator[](std::uint32_t index) const { return Data()[index]; }

    friend bool operator==(const PacketBytes& a, const PacketBytes& b);

private:
    std::uint32_t length_ = 0;
    union Storage {
        std::uint8_t inlineBytes[InlineCapacity];
        std::uint8_t* heap;
    } storage_ = {};
};

} // namespace usbdk
