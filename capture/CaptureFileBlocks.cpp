/*
 * Builds the fixed parts of capture files as bytes: file headers, event blocks and closing
 * statistics. The Append functions grow a vector, while EncodeEventBlock fills a buffer the caller
 * has already sized. Variable blocks are bracketed by BeginBlock and EndBlock, with fields and
 * then options between them, because the length is known only at the end. The header describes a
 * single interface, which is why the later blocks refer to interface 0.
 */
#include "capture/CaptureFileBlocks.h"

#include <cstring>

namespace capture {

namespace {

// Copies with memcpy because p may have any alignment.
void Put16(std::uint8_t* p, std::uint16_t v) {
    std::memcpy(p, &v, sizeof v);
}
void Put32(std::uint8_t* p, std::uint32_t v) {
    std::memcpy(p, &v, sizeof v);
}

void Append16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.resize(out.size() + 2);
    Put16(out.data() + out.size() - 2, v);
}
void Append32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.resize(out.size() + 4);
    Put32(out.data() + out.size() - 4, v);
}
// pcapng timestamps are two 32-bit words, high first.
void AppendTimestamp(std::vector<std::uint8_t>& out, std::uint64_t ns) {
    Append32(out, static_cast<std::uint32_t>(ns >> 32));
    Append32(out, static_cast<std::uint32_t>(ns));
}

// The length field counts only the value, while the bytes after it are zero-filled to a multiple
// of four. A 7-byte string stores length 7 and gets one padding byte.
void AppendOption(std::vector<std::uint8_t>& out, std::uint16_t code, const void* value,
                  std::uint16_t length) {
    Append16(out, code);
    Append16(out, length);
    const auto* bytes = static_cast<const std::uint8_t*>(value);
    out.insert(out.end(), bytes, bytes + length);
    out.resize(out.size() + PcapngPadding(length), 0);
}
void AppendU64Option(std::vector<std::uint8_t>& out, std::uint16_t code, std::uint64_t value) {
    AppendOption(out, code, &value, sizeof value);
}
void AppendTimestampOption(std::vector<std::uint8_t>& out, std::uint16_t code, std::uint64_t ns) {
    // The two words high first, as in the blocks.
    const std::uint32_t words[2] = {static_cast<std::uint32_t>(ns >> 32),
                                    static_cast<std::uint32_t>(ns)};
    AppendOption(out, code, words, sizeof words);
}

// Starts a block: its type and a length patched by EndBlock.
std::size_t BeginBlock(std::vector<std::uint8_t>& out, std::uint32_t type) {
    // Return an offset, not a pointer: later appends may reallocate the vector.
    const std::size_t start = out.size();
    Append32(out, type);
    Append32(out, 0);
    return start;
}
void EndBlock(std::vector<std::uint8_t>& out, std::size_t start) {
    // The end-of-options marker closes the list, so all options must be appended before this call.
    Append16(out, OptEndOfOptions);
    Append16(out, 0);
    // The extra 4 counts the trailing length word, not yet appended. In a statistics block 72
    // bytes stand here, so the size is 76.
    const auto size = static_cast<std::uint32_t>(out.size() - start + 4);
    Append32(out, size);
    // The length goes over the placeholder 4 bytes past the start, right after the type, and
    // equals the trailing copy.
    Put32(out.data() + start + 4, size);
}

} // namespace

void AppendPcapngHeader(std::vector<std::uint8_t>& out, std::string_view userApplication,
                        std::uint32_t linkType) {
    const std::size_t section = BeginBlock(out, BlockSectionHeader);
    Append32(out, ByteOrderMagic);
    Append16(out, 1); // version 1.0
    Append16(out, 0);
    Append32(out, 0xFFFFFFFFu); // section length not given
    Append32(out, 0xFFFFFFFFu);
    AppendOption(out, OptShbUserApplication, userApplication.data(),
                 static_cast<std::uint16_t>(userApplication.size()));
    EndBlock(out, section);

    const std::size_t interface = BeginBlock(out, BlockInterfaceDescription);
    // The link type is a 16-bit field here, followed by a reserved one; the classic pcap header
    // stores 32 bits.
    Append16(out, static_cast<std::uint16_t>(linkType));
    Append16(out, 0);
    Append32(out, WriterSnapLength);
    const std::uint8_t nanoseconds = 9;
    AppendOption(out, OptIfTsResol, &nanoseconds, 1);
    EndBlock(out, interface);
}

void AppendPcapHeader(std::vector<std::uint8_t>& out, std::uint32_t linkType) {
    Append32(out, PcapMagicNanoseconds);
    Append16(out, 2); // version 2.4
    Append16(out, 4);
    Append32(out, 0); // this zone
    Append32(out, 0); // significant figures
    Append32(out, WriterSnapLength);
    Append32(out, linkType);
}

// Writes eight words, so `out` needs 32 bytes. The block has no options, hence its fixed size.
void EncodeEventBlock(std::uint8_t* out, BusEventCode code, std::uint64_t timestampNs) {
    Put32(out, BlockCustomNotCopyable);
    Put32(out + 4, PcapngEventBlockSize);
    Put32(out + 8, EventEnterpriseNumber);
    // The marker and the event code share one word.
    Put32(out + 12, EventMarker | static_cast<std::uint32_t>(code));
    Put32(out + 16, 0); // interface 0
    Put32(out + 20, static_cast<std::uint32_t>(timestampNs >> 32));
    Put32(out + 24, static_cast<std::uint32_t>(timestampNs));
    Put32(out + 28, PcapngEventBlockSize);
}

// timestampNs serves both as the block's own time and as the end time of the capture.
void AppendInterfaceStatistics(std::vector<std::uint8_t>& out, std::uint64_t timestampNs,
                               std::uint64_t startNs, std::uint64_t received,
                               std::uint64_t dropped) {
    const std::size_t block = BeginBlock(out, BlockInterfaceStatistics);
    Append32(out, 0); // interface 0
    AppendTimestamp(out, timestampNs);
    AppendTimestampOption(out, OptIsbStartTime, startNs);
    AppendTimestampOption(out, OptIsbEndTime, timestampNs);
    AppendU64Option(out, OptIsbIfRecv, received);
    AppendU64Option(out, OptIsbIfDrop, dropped);
    EndBlock(out, block);
}

} // namespace capture
