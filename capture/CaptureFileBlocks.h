#pragma once

// Encoders of the pcap and pcapng records the capture writer puts in its files, in this
// machine's (little-endian) byte order. Packet records are made of a fixed header, the packet
// and a fixed tail, so the writer can copy the packet straight into its queue between them.

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "capture/PcapFormat.h"

namespace capture {

// The largest packet a record holds; longer packets are cut to it (their original length
// stays in the record). A high-speed data packet is at most 1027 bytes.
inline constexpr std::uint32_t WriterSnapLength = 65535;

inline constexpr std::uint32_t EnhancedPacketTailSize = 4; // the repeated block length

// Section header (byte-order magic, version 1.0, unknown section length, shb_userappl) and one
// interface description (link type, snap length, if_tsresol 9: nanoseconds).
void AppendPcapngHeader(std::vector<std::uint8_t>& out, std::string_view userApplication,
                        std::uint32_t linkType);
// Classic pcap file header with the nanosecond magic.
void AppendPcapHeader(std::vector<std::uint8_t>& out, std::uint32_t linkType);

// Padding after a packet of `length` bytes in an enhanced packet block.
inline std::uint32_t PcapngPadding(std::uint32_t length) {
    return (4u - (length & 3u)) & 3u;
}
// Whole size of the enhanced packet block of a packet of `captured` bytes.
inline std::uint32_t EnhancedPacketBlockSize(std::uint32_t captured) {
    return PcapngEnhancedPacketHeaderSize + captured + PcapngPadding(captured) +
           EnhancedPacketTailSize;
}

// The header of an enhanced packet block on interface 0; the packet, its padding and the tail
// (EncodeBlockTail with the same block size) follow it.
// (Inline: the recording thread encodes one for every packet.)
inline void EncodeEnhancedPacketHeader(std::uint8_t* out, std::uint64_t timestampNs,
                                       std::uint32_t captured, std::uint32_t original) {
    const std::uint32_t words[7] = {BlockEnhancedPacket,
                                    EnhancedPacketBlockSize(captured),
                                    0, // interface 0
                                    static_cast<std::uint32_t>(timestampNs >> 32),
                                    static_cast<std::uint32_t>(timestampNs),
                                    captured,
                                    original};
    std::memcpy(out, words, sizeof words);
}
inline void EncodeBlockTail(std::uint8_t* out, std::uint32_t blockSize) {
    std::memcpy(out, &blockSize, sizeof blockSize);
}
// The record header of a classic pcap packet; the packet follows it.
inline void EncodePcapRecordHeader(std::uint8_t* out, std::uint64_t timestampNs,
                                   std::uint32_t captured, std::uint32_t original) {
    const std::uint32_t words[4] = {static_cast<std::uint32_t>(timestampNs / 1000000000u),
                                    static_cast<std::uint32_t>(timestampNs % 1000000000u), captured,
                                    original};
    std::memcpy(out, words, sizeof words);
}
// A bus-event block of interface 0: custom block 0x40000BAD of enterprise number 62392.
void EncodeEventBlock(std::uint8_t* out, BusEventCode code, std::uint64_t timestampNs);
// Interface statistics of interface 0: isb_starttime, isb_endtime, isb_ifrecv, isb_ifdrop.
void AppendInterfaceStatistics(std::vector<std::uint8_t>& out, std::uint64_t timestampNs,
                               std::uint64_t startNs, std::uint64_t received,
                               std::uint64_t dropped);

} // namespace capture
