/*
 * Reads pcapng block by block and returns packets and bus events as records. The constructor reads
 * the first section header and the interface blocks right after it; Next then dispatches on the
 * block type. A section header sets order_ and empties interfaces_, and later blocks refer to an
 * interface by its position there. trackedSpeed_ carries the last speed an event announced to
 * records whose link type gives none. Blocks are examined in input_ before they are consumed,
 * mostly through SkipRest. Packet bytes point into input_ or packetCopy_ and last until the next
 * call.
 */
#include "capture/PcapngReader.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "capture/BusEventSpeed.h"
#include "capture/ExportedPdu.h"
#include "capture/ReaderCommon.h"
#include "capture/TextEvents.h"

namespace capture {

namespace {

// Blocks that are parsed are held whole up to this size; larger ones are refused (interface
// blocks) or read past without holding them (packet blocks keep only their packet).
constexpr std::uint32_t MaxBufferedBlock = 1024 * 1024;
// More interfaces than this in one section is damage, not a capture.
constexpr std::size_t MaxInterfaces = 65536;
constexpr std::uint32_t SectionHeaderFixed = 24; // up to and including the section length
// These fixed sizes leave out the 4-byte trailer, which the length checks add; EventBlockSize
// includes it.
constexpr std::uint32_t EnhancedPacketFixed = 28;
constexpr std::uint32_t SimplePacketFixed = 12;
constexpr std::uint32_t EventBlockSize = 32;

std::string Hex(std::uint32_t v) {
    char text[11];
    std::snprintf(text, sizeof text, "0x%08X", v);
    return text;
}

// Rounds up to a multiple of four: 5 becomes 8, 8 stays 8. The option loop passes a 16-bit length,
// so the sum cannot wrap.
std::uint32_t Align4(std::uint32_t n) {
    return (n + 3u) & ~3u;
}

} // namespace

PcapngReader::PcapngReader(ChunkBuffer input) : input_(std::move(input)) {
    ReadSectionHeader(0);
    // The interface blocks that follow the first section header are read now, so that a
    // file of another kind of capture is refused when it is opened.
    ReadLeadingInterfaces();
}

void PcapngReader::Fail(std::uint64_t offset, const std::string& reason) const {
    throw CaptureFileError(input_.Name(), offset, reason);
}

// Moves from wherever the reader stands in the block to its end and checks the trailing length. At
// most length - 4 bytes of the block may be consumed before, or the subtraction would wrap. For a
// 32-byte block with nothing consumed it skips 28, compares the last 4 and leaves the offset at
// start + 32.
void PcapngReader::SkipRest(std::uint64_t start, std::uint32_t length) {
    const std::uint64_t done = input_.Offset() - start;
    if (!input_.Skip(length - 4 - done) || !input_.Ensure(4)) {
        Fail(start, "truncated block (" + std::to_string(input_.Offset() - start) + " of " +
                        std::to_string(length) + " bytes)");
    }
    if (order_.U32(input_.View().data()) != length) {
        Fail(start, "block length " + std::to_string(length) + " differs from its trailer " +
                        std::to_string(order_.U32(input_.View().data())));
    }
    input_.Consume(4);
}

void PcapngReader::ReadSectionHeader(std::uint64_t start) {
    if (!input_.Ensure(12)) {
        Fail(start, "truncated section header");
    }
    const std::uint8_t* h = input_.View().data();
    // The mark is read before the length because it decides how the length is to be read. order_
    // may still hold the order of the previous section, so a default ByteOrder is used.
    const std::uint32_t mark = ByteOrder{}.U32(h + 8);
    if (mark == ByteOrderMagic) {
        order_.swapped = false;
    } else if (mark == __builtin_bswap32(ByteOrderMagic)) {
        order_.swapped = true;
    } else {
        Fail(start, "section header with an unknown byte-order mark " + Hex(mark));
    }
    const std::uint32_t length = order_.U32(h + 4);
    if (length < SectionHeaderFixed + 4 || length % 4 != 0) {
        Fail(start, "section header length " + std::to_string(length) +
                        " is not a multiple of 4 of at least 28");
    }
    if (!input_.Ensure(SectionHeaderFixed)) {
        Fail(start, "truncated section header");
    }
    // Ensure may have moved or resized the buffer, so the pointer is taken again.
    h = input_.View().data();
    const std::uint16_t major = order_.U16(h + 12);
    if (major != 1) {
        Fail(start, "pcapng version " + std::to_string(major) + "." +
                        std::to_string(order_.U16(h + 14)) + " is not supported (only 1.x)");
    }
    // Interface numbers restart with each section. trackedSpeed_ and sawBusLevelInterface_ are
    // left alone here and carry over.
    interfaces_.clear();
    SkipRest(start, length);
}

void PcapngReader::ReadInterfaceBlock(std::uint64_t start, std::uint32_t length) {
    if (length > MaxBufferedBlock) {
        Fail(start, "interface block of " + std::to_string(length) + " bytes is too large");
    }
    if (!input_.Ensure(length)) {
        Fail(start, "truncated block (" + std::to_string(input_.View().size()) + " of " +
                        std::to_string(length) + " bytes)");
    }
    ReadInterface(start, input_.View().first(length));
    SkipRest(start, length);
}

// Stops at the first block of another type, or at the end of the input, without consuming it, so
// Next meets it again. One bus-level or exported-PDU interface is enough to accept the file, and
// so is having no interface block here at all.
void PcapngReader::ReadLeadingInterfaces() {
    const std::uint64_t first = input_.Offset();
    for (;;) {
        const std::uint64_t start = input_.Offset();
        if (!input_.Ensure(8) || order_.U32(input_.View().data()) != BlockInterfaceDescription) {
            break;
        }
        const std::uint32_t length = order_.U32(input_.View().data() + 4);
        if (length < 12 || length % 4 != 0) {
            break; // Next() reports it
        }
        ReadInterfaceBlock(start, length);
    }
    const bool carriesSomething =
        std::any_of(interfaces_.begin(), interfaces_.end(), [](const Interface& i) {
            return IsBusLevelUsb(i.linkType) || i.linkType == LinkTypeExportedPdu;
        });
    if (!interfaces_.empty() && !carriesSomething) {
        Fail(first, "the file is " + NotBusLevelReason(interfaces_.front().linkType));
    }
}

void PcapngReader::ReadInterface(std::uint64_t start, std::span<const std::uint8_t> block) {
    if (block.size() < 20) {
        Fail(start, "interface block of " + std::to_string(block.size()) +
                        " bytes is shorter than its fields");
    }
    if (interfaces_.size() >= MaxInterfaces) {
        Fail(start, "more than " + std::to_string(MaxInterfaces) + " interfaces in one section");
    }
    Interface interface;
    interface.linkType = order_.U16(block.data() + 8);
    interface.snapLength = order_.U32(block.data() + 12);
    const std::size_t end = block.size() - 4;
    std::size_t pos = 16;
    while (pos + 4 <= end) {
        const std::uint16_t code = order_.U16(block.data() + pos);
        const std::uint16_t length = order_.U16(block.data() + pos + 2);
        if (code == OptEndOfOptions) {
            break;
        }
        if (pos + 4 + length > end) {
            Fail(start, "interface option " + std::to_string(code) + " runs past its block");
        }
        const std::uint8_t* value = block.data() + pos + 4;
        if (code == OptIfTsResol && length == 1) {
            interface.resolution = TimestampResolution::FromOption(value[0]);
        } else if (code == OptIfTsOffset && length == 8) {
            interface.offsetSeconds = static_cast<std::int64_t>(order_.U64(value));
        }
        // Values are padded to four bytes: a 1-byte resolution option at 16 takes 4 + 4 bytes and
        // the next one starts at 24.
        pos += 4 + Align4(length);
    }
    const std::uint32_t id = static_cast<std::uint32_t>(interfaces_.size());
    // Host-side URB interfaces are refused at once, even next to a bus-level one. Other types,
    // such as Ethernet, are kept, and their packets are judged in ReadPacket.
    if (IsBusLevelUsb(interface.linkType)) {
        sawBusLevelInterface_ = true;
    } else if (NotBusLevelReason(interface.linkType).starts_with("a host-side")) {
        Fail(start,
             "interface " + std::to_string(id) + " is " + NotBusLevelReason(interface.linkType));
    }
    // Stored even when its packets will be skipped, because blocks name an interface by its index
    // and a gap would shift the later ones.
    interfaces_.push_back(interface);
}

const PcapngReader::Interface& PcapngReader::InterfaceAt(std::uint64_t start,
                                                         std::uint32_t id) const {
    if (id >= interfaces_.size()) {
        Fail(start, "record of interface " + std::to_string(id) +
                        ", which has no interface block in this section");
    }
    return interfaces_[id];
}

// The sum is made in 128 bits because the offset in seconds times 10^9 can exceed 64. A failed
// conversion becomes -1 and so shares the range check. With 2,500,000,000 ns and an offset of -3 s
// the total is -500,000,000, which is refused.
std::uint64_t PcapngReader::AbsoluteNs(std::uint64_t start, const Interface& interface,
                                       std::uint64_t timestamp) const {
    const auto ns = interface.resolution.ToNanoseconds(timestamp);
    const __int128 total = ns ? static_cast<__int128>(*ns) +
                                    static_cast<__int128>(interface.offsetSeconds) * 1'000'000'000
                              : -1;
    if (total < 0 || total > static_cast<__int128>(std::numeric_limits<std::uint64_t>::max())) {
        Fail(start, "timestamp out of range");
    }
    return static_cast<std::uint64_t>(total);
}

// Codes that say nothing about speed leave the last known one in place.
void PcapngReader::TrackSpeed(BusEventCode code) {
    if (const auto speed = SpeedOfEvent(code)) {
        trackedSpeed_ = *speed;
    }
}

bool PcapngReader::Next(CaptureRecord& out) {
    for (;;) {
        if (ReadingLimitReached()) {
            return false;
        }
        const std::uint64_t start = input_.Offset();
        if (!input_.Ensure(8)) {
            if (input_.View().empty()) {
                return false;
            }
            Fail(start, "truncated block header");
        }
        const std::uint8_t* h = input_.View().data();
        // Tested before order_ is used, because a new section may have another byte order. The
        // type 0x0A0D0D0A reads the same both ways round, so a default ByteOrder finds it.
        if (ByteOrder{}.U32(h) == BlockSectionHeader) {
            ReadSectionHeader(start);
            continue;
        }
        const std::uint32_t type = order_.U32(h);
        const std::uint32_t length = order_.U32(h + 4);
        if (length < 12) {
            Fail(start, "block length " + std::to_string(length) + " is less than 12");
        }
        if (length % 4 != 0) {
            Fail(start, "block length " + std::to_string(length) + " is not a multiple of 4");
        }
        switch (type) {
        case BlockInterfaceDescription:
            ReadInterfaceBlock(start, length);
            continue;
        case BlockEnhancedPacket:
        case BlockObsoletePacket:
        case BlockSimplePacket:
            if (ReadPacket(start, type, length, out)) {
                return true;
            }
            continue;
        case BlockCustomCopyable:
        case BlockCustomNotCopyable:
            // Blocks too short for the event fields, or too large to hold, are skipped unparsed;
            // 32 bytes is the least that covers what ReadCustom reads plus the trailer.
            if (length >= EventBlockSize && length <= MaxBufferedBlock) {
                if (!input_.Ensure(length)) {
                    Fail(start, "truncated block (" + std::to_string(input_.View().size()) +
                                    " of " + std::to_string(length) + " bytes)");
                }
                // The event record keeps no view of the block, so SkipRest may move the buffer
                // afterwards.
                const bool isEvent = ReadCustom(start, input_.View().first(length), out);
                SkipRest(start, length);
                if (isEvent) {
                    return true;
                }
                continue;
            }
            SkipRest(start, length);
            continue;
        default:
            SkipRest(start, length);
            continue;
        }
    }
}

// Returns false for a block that gives no event and leaves consuming it to the caller. A second
// body word of 0x33430019 matches the marker in its upper 24 bits and carries code 0x19 = 25, a
// bus reset.
bool PcapngReader::ReadCustom(std::uint64_t start, std::span<const std::uint8_t> block,
                              CaptureRecord& out) {
    const std::uint8_t* b = block.data();
    if (order_.U32(b + 8) != EventEnterpriseNumber ||
        (order_.U32(b + 12) & EventMarkerMask) != EventMarker) {
        return false;
    }
    const std::uint8_t code = static_cast<std::uint8_t>(order_.U32(b + 12) & 0xFF);
    if (code < BusEventCodeFirst || code > BusEventCodeLast) {
        // Counted because the marker matched but the code is outside the known range; blocks
        // without the marker are passed over uncounted.
        ++foreignRecords_;
        return false;
    }
    const std::uint32_t id = order_.U32(b + 16);
    const Interface& interface = InterfaceAt(start, id);
    const std::uint64_t timestamp =
        (static_cast<std::uint64_t>(order_.U32(b + 20)) << 32) | order_.U32(b + 24);
    out = CaptureRecord{};
    out.kind = CaptureRecord::Kind::Event;
    out.event = static_cast<BusEventCode>(code);
    out.timestampNs = AbsoluteNs(start, interface, timestamp);
    out.resolutionSeconds = interface.resolution.Seconds();
    out.interfaceId = id;
    out.linkType = interface.linkType;
    // Has to precede the choice of speed, so that an event which changes the speed already carries
    // the new one.
    TrackSpeed(out.event);
    const usbdk::UsbSpeed fixed = SpeedOfLinkType(interface.linkType);
    out.speed = fixed != usbdk::UsbSpeed::NotSet ? fixed : trackedSpeed_;
    out.fileOffset = start;
    return true;
}

// Returns true with out filled, or false when the block gives no record. In both cases the block
// is consumed, trailer included, and the reader stands at the next one.
bool PcapngReader::ReadPacket(std::uint64_t start, std::uint32_t type, std::uint32_t length,
                              CaptureRecord& out) {
    const std::uint32_t fixed = type == BlockSimplePacket ? SimplePacketFixed : EnhancedPacketFixed;
    const char* name = type == BlockSimplePacket     ? "simple packet block"
                       : type == BlockObsoletePacket ? "packet block"
                                                     : "enhanced packet block";
    if (length < fixed + 4 || !input_.Ensure(fixed)) {
        if (length < fixed + 4) {
            Fail(start, std::string(name) + " of " + std::to_string(length) +
                            " bytes is shorter than its fields");
        }
        Fail(start, "truncated " + std::string(name));
    }
    const std::uint8_t* b = input_.View().data();
    // An enhanced packet block of 44 bytes has room for 44 - 28 - 4 = 12 bytes of packet, padding
    // and options. The length check above keeps this from wrapping.
    const std::uint32_t room = length - fixed - 4;
    PacketFields f;
    f.dataOffset = fixed;
    if (type == BlockSimplePacket) {
        f.interfaceId = 0;
        f.hasTimestamp = false;
        f.original = order_.U32(b + 8);
        f.captured = f.original; // cut to the snap length below
    } else {
        f.interfaceId = type == BlockObsoletePacket ? order_.U16(b + 8) : order_.U32(b + 8);
        f.timestamp = (static_cast<std::uint64_t>(order_.U32(b + 12)) << 32) | order_.U32(b + 16);
        f.captured = order_.U32(b + 20);
        f.original = order_.U32(b + 24);
        if (f.captured > room) {
            Fail(start,
                 "record of " + std::to_string(f.captured) + " bytes is longer than its block");
        }
    }
    const Interface& interface = InterfaceAt(start, f.interfaceId);
    if (type == BlockSimplePacket) {
        // The block holds the packet up to the snap length; what follows it is padding.
        if (interface.snapLength != 0) {
            // An original length of 100 with a snap length of 64 gives 64 captured bytes.
            f.captured = std::min(f.captured, interface.snapLength);
        }
        if (f.captured > room) {
            Fail(start,
                 "record of " + std::to_string(f.captured) + " bytes is longer than its block");
        }
    }
    if (interface.snapLength != 0 && f.captured > interface.snapLength) {
        Fail(start, "record of " + std::to_string(f.captured) +
                        " bytes is longer than the snap length " +
                        std::to_string(interface.snapLength));
    }
    const bool usb = IsBusLevelUsb(interface.linkType);
    const bool text = interface.linkType == LinkTypeExportedPdu;
    if (!usb && !text) {
        // With no bus-level interface block read so far, the capture is taken to be of another
        // kind and refused; after one, such packets are counted and skipped.
        if (!sawBusLevelInterface_) {
            Fail(start, "packet of interface " + std::to_string(f.interfaceId) + ", which is " +
                            NotBusLevelReason(interface.linkType));
        }
        ++foreignRecords_;
        SkipRest(start, length);
        return false;
    }
    if (f.captured == 0) {
        ++emptyRecords_;
        SkipRest(start, length);
        return false;
    }
    if (f.captured > MaxRecordBytes) {
        Fail(start, "record of " + std::to_string(f.captured) + " bytes is longer than " +
                        std::to_string(MaxRecordBytes) + ", the most a USB record can be");
    }
    // Hold the whole block when it is of a usual size, so that the packet can be handed out
    // in place; otherwise copy the packet and read past the block's options.
    std::span<const std::uint8_t> data;
    if (length <= MaxBufferedBlock) {
        // This may move the buffer, so b is not used from here on; the fields still needed were
        // copied into f.
        if (!input_.Ensure(length)) {
            Fail(start, "truncated " + std::string(name) + " (" +
                            std::to_string(input_.View().size()) + " of " + std::to_string(length) +
                            " bytes)");
        }
        if (order_.U32(input_.View().data() + length - 4) != length) {
            Fail(start, "block length " + std::to_string(length) + " differs from its trailer");
        }
        data = input_.View().subspan(f.dataOffset, f.captured);
        input_.Consume(length);
    } else {
        if (!input_.Ensure(f.dataOffset + f.captured)) {
            Fail(start, "truncated " + std::string(name));
        }
        const auto view = input_.View().subspan(f.dataOffset, f.captured);
        // SkipRest may refill the buffer and overwrite the packet, so it is copied first.
        packetCopy_.assign(view.begin(), view.end());
        SkipRest(start, length);
        data = packetCopy_;
    }

    out = CaptureRecord{};
    out.hasTimestamp = f.hasTimestamp;
    out.timestampNs = f.hasTimestamp ? AbsoluteNs(start, interface, f.timestamp) : 0;
    out.resolutionSeconds = interface.resolution.Seconds();
    out.interfaceId = f.interfaceId;
    out.linkType = interface.linkType;
    out.fileOffset = start;
    if (text) {
        const auto pdu = ParseExportedPdu(data);
        // The block is already consumed, so a PDU that is no text event can be dropped with a
        // plain return.
        if (!pdu || pdu->protocol != "syslog") {
            ++foreignRecords_;
            return false;
        }
        out.kind = CaptureRecord::Kind::Event;
        out.text = TrimTextEvent(pdu->payload);
        // The text is interpreted with the speed known before this event; only then is the tracked
        // speed updated, and the record carries the updated one.
        out.event = CodeOfTextEvent(out.text, trackedSpeed_);
        TrackSpeed(out.event);
        out.speed = trackedSpeed_;
        return true;
    }
    out.kind = CaptureRecord::Kind::Packet;
    out.bytes = data;
    out.originalLength = std::max(f.original, f.captured);
    const usbdk::UsbSpeed fixedSpeed = SpeedOfLinkType(interface.linkType);
    // A link type with a speed of its own wins; otherwise the packet takes the speed tracked from
    // events earlier in the file.
    out.speed = fixedSpeed != usbdk::UsbSpeed::NotSet ? fixedSpeed : trackedSpeed_;
    return true;
}

} // namespace capture
