// A run of bits inside a byte or a little-endian word of the trigger record, addressed
// relative to the first record field a binder holds.
#pragma once

#include "hw/trigger/TriggerConfiguration.h"

#include <cstddef>
#include <cstdint>

struct BitField {
    std::size_t offset; // bytes from the binder's first field
    bool word;          // a 16-bit little-endian word instead of a byte
    unsigned shift;
    unsigned width;

    constexpr std::uint32_t Mask() const { return ((1u << width) - 1u) << shift; }

    std::uint32_t Read(const std::uint8_t* base) const {
        const std::uint32_t all = word ? ReadWord(base + offset) : base[offset];
        return (all & Mask()) >> shift;
    }

    // Replaces the field with the low bits of `value`.
    void Assign(std::uint8_t* base, std::uint32_t value) const {
        Store(base, (Load(base) & ~Mask()) | ((value << shift) & Mask()));
    }

    // Sets the field's bits that are set in the low bits of `value`; never clears any.
    void Or(std::uint8_t* base, std::uint32_t value) const {
        Store(base, Load(base) | ((value << shift) & Mask()));
    }

private:
    std::uint32_t Load(const std::uint8_t* base) const {
        return word ? ReadWord(base + offset) : base[offset];
    }
    void Store(std::uint8_t* base, std::uint32_t all) const {
        if (word) {
            WriteWord(base + offset, static_cast<std::uint16_t>(all));
        } else {
            base[offset] = static_cast<std::uint8_t>(all);
        }
    }
};

constexpr BitField ByteBits(std::size_t offset, unsigned shift, unsigned width) {
    return {offset, false, shift, width};
}

constexpr BitField WordBits(std::size_t offset, unsigned shift, unsigned width) {
    return {offset, true, shift, width};
}
