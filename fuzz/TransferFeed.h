// Cuts the stream of a capture-stream fuzz input into transfers of 0 to 64 bytes, sized by a
// seeded linear congruential generator, each copied into a buffer of its own so that a decoder
// reading past a transfer's end is caught. Shared by the stream fuzz targets.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// Calls decode(bytes, count) per transfer and then afterTransfer(draw) with the generator's
// value that sized it; stops after a transfer that decode does not go on from. Returns whether
// decode went on to the end.
template <class Decode, class AfterTransfer>
bool FeedTransfers(const std::uint8_t* data, std::size_t size, std::uint32_t seed, Decode decode,
                   AfterTransfer afterTransfer) {
    std::size_t offset = 0;
    while (offset < size) {
        seed = seed * 1103515245u + 12345u;
        const std::size_t count = std::min<std::size_t>((seed >> 16) % 65, size - offset);
        const std::vector<std::uint8_t> transfer(data + offset, data + offset + count);
        offset += count;
        const bool goesOn = decode(transfer.data(), static_cast<std::uint32_t>(count));
        afterTransfer(seed);
        if (!goesOn) {
            return false;
        }
    }
    return true;
}

template <class Decode>
bool FeedTransfers(const std::uint8_t* data, std::size_t size, std::uint32_t seed, Decode decode) {
    return FeedTransfers(data, size, seed, decode, [](std::uint32_t) {});
}
