/*
 * Bytes is a growing buffer whose byte order is fixed when it is made, and its appenders return
 * the buffer so that calls chain. A classic file starts with PcapHeader and grows by PcapRecord.
 * The pcapng helpers each build a body in a second buffer with the target's byte order and pass it
 * to Block, which frames it and appends it. The caller supplies the order of the blocks, and
 * nothing here checks that the result is a valid file.
 */
#pragma once

// Builds pcap and pcapng files byte by byte for the reader tests, in either byte order, so
// that damaged and hostile files can be written exactly.

#include <cctype>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace capture::test {

class Bytes {
public:
    explicit Bytes(bool bigEndian = false) : big_(bigEndian) {}

    Bytes& U8(std::uint8_t v) {
        data_.push_back(v);
        return *this;
    }
    Bytes& U16(std::uint16_t v) { return Int(v, 2); }
    Bytes& U32(std::uint32_t v) { return Int(v, 4); }
    Bytes& U64(std::uint64_t v) { return Int(v, 8); }
    Bytes& Raw(std::initializer_list<std::uint8_t> v) {
        data_.insert(data_.end(), v.begin(), v.end());
        return *this;
    }
    Bytes& Raw(const std::vector<std::uint8_t>& v) {
        data_.insert(data_.end(), v.begin(), v.end());
        return *this;
    }
    Bytes& Text(std::string_view s) {
        data_.insert(data_.end(), s.begin(), s.end());
        return *this;
    }
    // Pads to a multiple of 4 counted from the start of this buffer: 5 bytes gain three zeros,
    // while 0 or 8 bytes gain none.
    Bytes& Pad4() {
        while (data_.size() % 4 != 0) {
            data_.push_back(0);
        }
        return *this;
    }
    const std::vector<std::uint8_t>& Data() const { return data_; }
    std::size_t Size() const { return data_.size(); }
    bool BigEndian() const { return big_; }

private:
    // Appends the low n bytes of v. For U16(0x1234) the shifts are 8 then 0 in big-endian order
    // (12 34), and 0 then 8 in little-endian order (34 12).
    Bytes& Int(std::uint64_t v, int n) {
        for (int i = 0; i < n; ++i) {
            const int shift = big_ ? (n - 1 - i) * 8 : i * 8;
            data_.push_back(static_cast<std::uint8_t>(v >> shift));
        }
        return *this;
    }
    bool big_;
    std::vector<std::uint8_t> data_;
};

// Classic pcap.
inline Bytes PcapHeader(std::uint32_t linkType, bool nanoseconds = true, bool big = false,
                        std::uint32_t snapLength = 65535) {
    Bytes b(big);
    b.U32(nanoseconds ? 0xA1B23C4D : 0xA1B2C3D4).U16(2).U16(4).U32(0).U32(0).U32(snapLength);
    b.U32(linkType);
    return b;
}

// The fraction must be in the unit chosen in PcapHeader, since it is written as it stands. The
// packet's size goes in as both captured and original length, and no padding follows, so a record
// takes 16 bytes plus the packet.
inline void PcapRecord(Bytes& b, std::uint32_t seconds, std::uint32_t fraction,
                       const std::vector<std::uint8_t>& packet) {
    b.U32(seconds).U32(fraction).U32(static_cast<std::uint32_t>(packet.size()));
    b.U32(static_cast<std::uint32_t>(packet.size())).Raw(packet);
}

// pcapng: a block of the given type around a body (padded to 4), with both lengths.
inline void Block(Bytes& b, std::uint32_t type, const std::vector<std::uint8_t>& body) {
    // The body is padded in a buffer of its own, so the padding does not depend on what b already
    // holds. The 12 covers the type and the two lengths: a 5-byte body is padded to 8 and gives a
    // block length of 20.
    Bytes padded(b.BigEndian());
    padded.Raw(body).Pad4();
    const auto length = static_cast<std::uint32_t>(12 + padded.Size());
    b.U32(type).U32(length).Raw(padded.Data()).U32(length);
}

inline void SectionHeader(Bytes& b) {
    Bytes body(b.BigEndian());
    body.U32(0x1A2B3C4D).U16(1).U16(0).U64(~0ull);
    Block(b, 0x0A0D0D0A, body.Data());
}

// An interface with an optional if_tsresol (value, or -1 for none) and if_tsoffset.
inline void Interface(Bytes& b, std::uint16_t linkType, int tsresol = 9, std::int64_t tsoffset = 0,
                      std::uint32_t snapLength = 0) {
    Bytes body(b.BigEndian());
    body.U16(linkType).U16(0).U32(snapLength);
    // The option's length field says 1 although Pad4 then adds three zeros: option lengths leave
    // the padding out.
    if (tsresol >= 0) {
        body.U16(9).U16(1).U8(static_cast<std::uint8_t>(tsresol)).Pad4();
    }
    if (tsoffset != 0) {
        body.U16(14).U16(8).U64(static_cast<std::uint64_t>(tsoffset));
    }
    body.U16(0).U16(0);
    Block(b, 1, body.Data());
}

// The timestamp is in the interface's own resolution and is stored high word first in either byte
// order: 0x100000002 becomes 1, then 2. Both packet lengths are the unpadded size; Block adds the
// padding afterwards.
inline void EnhancedPacket(Bytes& b, std::uint32_t interfaceId, std::uint64_t timestamp,
                           const std::vector<std::uint8_t>& packet) {
    Bytes body(b.BigEndian());
    body.U32(interfaceId).U32(static_cast<std::uint32_t>(timestamp >> 32));
    body.U32(static_cast<std::uint32_t>(timestamp));
    body.U32(static_cast<std::uint32_t>(packet.size()))
        .U32(static_cast<std::uint32_t>(packet.size()));
    body.Raw(packet);
    Block(b, 6, body.Data());
}

// The event code takes the low byte of the second body word, so code 0x01 gives 0x33430001.
inline void EventBlock(Bytes& b, std::uint8_t code, std::uint32_t interfaceId,
                       std::uint64_t timestamp) {
    Bytes body(b.BigEndian());
    body.U32(62392).U32(0x33430000u | code).U32(interfaceId);
    body.U32(static_cast<std::uint32_t>(timestamp >> 32))
        .U32(static_cast<std::uint32_t>(timestamp));
    Block(b, 0x40000BAD, body.Data());
}

// An exported PDU whose protocol-name tag is `protocol`, then the text.
inline std::vector<std::uint8_t> ExportedPdu(std::string_view protocol, std::string_view text) {
    // Big-endian whatever the byte order of the file around it, so it is passed on as plain bytes
    // and never through the file's own integer calls.
    Bytes pdu(true);
    pdu.U16(12).U16(static_cast<std::uint16_t>(protocol.size())).Text(protocol);
    pdu.U16(0).U16(0).Text(text);
    return pdu.Data();
}

// A file name as a test name ("usb-fs-vcp.pcapng" -> "usb_fs_vcp_pcapng").
inline std::string TestName(std::string name) {
    for (char& ch : name) {
        // The cast is needed because isalnum is undefined for negative char values. Names that
        // differ only in punctuation come out the same, which would clash as test names.
        if (!std::isalnum(static_cast<unsigned char>(ch))) {
            ch = '_';
        }
    }
    return name;
}

} // namespace capture::test
