#include "usbdk/UsbCrc.h"

#include <array>

namespace usbdk {

namespace {

// Lookup table of the bit-reversed CRC-16 polynomial 0xA001, built at compile time.
constexpr std::array<std::uint16_t, 256> MakeCrc16Table() {
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned r = i;
        for (int bit = 0; bit < 8; ++bit) {
            r = (r & 1) ? (r >> 1) ^ 0xA001 : r >> 1;
        }
        table[i] = static_cast<std::uint16_t>(r);
    }
    return table;
}

constexpr std::array<std::uint16_t, 256> Crc16Table = MakeCrc16Table();

// Tables for sixteen bytes per step: entry i of table k is the remainder of byte i followed by k
// zero bytes, so sixteen independent lookups replace sixteen dependent ones (8 KiB, in L1).
constexpr std::size_t Crc16Step = 16;
constexpr std::array<std::array<std::uint16_t, 256>, Crc16Step> MakeCrc16Slices() {
    std::array<std::array<std::uint16_t, 256>, Crc16Step> slices{};
    slices[0] = Crc16Table;
    for (std::size_t k = 1; k < Crc16Step; ++k) {
        for (unsigned i = 0; i < 256; ++i) {
            const unsigned previous = slices[k - 1][i];
            slices[k][i] =
                static_cast<std::uint16_t>((previous >> 8) ^ Crc16Table[previous & 0xFFu]);
        }
    }
    return slices;
}

constexpr std::array<std::array<std::uint16_t, 256>, Crc16Step> Crc16Slices = MakeCrc16Slices();

static_assert(Crc16Table[1] == 0xC0C1 && Crc16Table[2] == 0xC181 && Crc16Table[3] == 0x0140);

} // namespace

std::uint8_t Crc5(const std::uint8_t* bits, std::uint32_t bitCount) {
    unsigned r = 0x1F;
    for (std::uint32_t i = 0; i < bitCount; ++i) {
        const unsigned b = (bits[i / 8] >> (i % 8)) & 1u;
        r = (b != (r & 1u)) ? (r >> 1) ^ 0x14u : r >> 1;
    }
    return static_cast<std::uint8_t>(~r & 0x1Fu);
}

std::uint16_t Crc16(const std::uint8_t* data, std::uint32_t length) {
    unsigned r = 0xFFFF;
    std::uint32_t i = 0;
    for (; i + Crc16Step <= length; i += Crc16Step) {
        const unsigned x = r ^ (data[i] | (unsigned{data[i + 1]} << 8));
        unsigned next =
            Crc16Slices[Crc16Step - 1][x & 0xFFu] ^ Crc16Slices[Crc16Step - 2][(x >> 8) & 0xFFu];
        for (std::size_t k = 2; k < Crc16Step; ++k) {
            next ^= Crc16Slices[Crc16Step - 1 - k][data[i + k]];
        }
        r = next;
    }
    for (; i < length; ++i) {
        r = (r >> 8) ^ Crc16Table[(data[i] ^ r) & 0xFFu];
    }
    return static_cast<std::uint16_t>(~r & 0xFFFFu);
}

} // namespace usbdk
