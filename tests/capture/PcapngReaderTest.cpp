/*
 * Feeds pcapng files built in memory to CaptureFileReader and checks the records, timestamps,
 * speeds and skip counters that come out. The first tests use well-formed files with several
 * sections, interfaces, byte orders and block types, read in a loop on Next until it returns
 * false. A table of damaged or unsuitable files then checks that the reader throws
 * CaptureFileError with the right reason and file offset, after delivering the records that
 * precede the fault. The offsets are sums of the block sizes the test:: writers produce, so a
 * change in those writers shifts the expected values.
 */
#include "capture/CaptureFileReader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "CaptureBytes.h"

namespace capture {
namespace {

using test::Bytes;
using usbdk::UsbSpeed;

// Three bytes long, so a block that holds it needs one byte of padding, which must not show up in
// the record.
const std::vector<std::uint8_t> In{0x69, 0x82, 0x18};
const std::vector<std::uint8_t> Ack{0xD2};

// Opening already reads from the source and may throw, so the test of damaged files calls this
// inside its try block.
std::unique_ptr<CaptureFileReader> Open(const Bytes& b) {
    return CaptureFileReader::Open(std::make_unique<MemoryByteSource>(b.Data(), "t.pcapng"));
}

// The returned records carry no contents: their bytes and text are cleared before they are stored.
// A test that needs the packet bytes passes a vector, which gets one entry per record in the same
// order.
std::vector<CaptureRecord> ReadAll(CaptureFileReader& reader,
                                   std::vector<std::vector<std::uint8_t>>* bytes = nullptr) {
    std::vector<CaptureRecord> records;
    CaptureRecord r;
    while (reader.Next(r)) {
        if (bytes) {
            bytes->emplace_back(r.bytes.begin(), r.bytes.end());
        }
        r.bytes = {};
        r.text = {};
        records.push_back(r);
    }
    return records;
}

// Two sections of opposite byte order, each with its own interfaces, link types and clocks.
TEST(PcapngReader, SectionsInterfacesAndTheirClocks) {
    Bytes little;
    test::SectionHeader(little);
    test::Interface(little, 295, 9);              // ns
    test::Interface(little, 294, 0x80 | 20, 100); // 2^-20 s units, 100 s offset
    test::EnhancedPacket(little, 0, 5'000'000'123ull, In);
    test::EnhancedPacket(little, 1, 3ull << 20, Ack); // 3 s + 100 s
    Bytes big(true);
    test::SectionHeader(big);
    // Ids start again in each section, so this is interface 0 once more, now low speed and
    // counting milliseconds. The tick value 7 below becomes 7,000,000 ns.
    test::Interface(big, 293, 3); // ms, and no interface 1 any more
    test::EnhancedPacket(big, 0, 7, In);
    Bytes file;
    file.Raw(little.Data()).Raw(big.Data());

    auto reader = Open(file);
    EXPECT_EQ(reader->Format(), CaptureFormat::Pcapng);
    std::vector<std::vector<std::uint8_t>> bytes;
    const auto records = ReadAll(*reader, &bytes);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].timestampNs, 5'000'000'123u);
    EXPECT_EQ(records[0].speed, UsbSpeed::High);
    EXPECT_EQ(records[0].interfaceId, 0u);
    EXPECT_EQ(bytes[0], In);
    EXPECT_EQ(records[1].timestampNs, 103'000'000'000u);
    EXPECT_EQ(records[1].speed, UsbSpeed::Full);
    EXPECT_EQ(records[1].interfaceId, 1u);
    EXPECT_DOUBLE_EQ(records[1].resolutionSeconds, 1.0 / (1 << 20));
    EXPECT_EQ(bytes[1], Ack);
    EXPECT_EQ(records[2].timestampNs, 7'000'000u);
    EXPECT_EQ(records[2].speed, UsbSpeed::Low);
    EXPECT_EQ(records[2].linkType, 293u);
    // The offset is that of the packet's block in the whole file: past the first section, then the
    // 28-byte section header and the 32-byte interface block of the second.
    EXPECT_EQ(records[2].fileOffset, little.Size() + 28 + 32);
    EXPECT_EQ(bytes[2], In);
    EXPECT_EQ(reader->BytesRead(), file.Size());
}

TEST(PcapngReader, SimpleAndObsoletePacketBlocksAndSkippedBlocks) {
    Bytes b;
    test::SectionHeader(b);
    test::Interface(b, 288, -1, 0, 2); // default microseconds, snap length 2
    test::Block(b, 4, {0, 0, 0, 0});   // name resolution: skipped
    test::Block(b, 0x12345678, std::vector<std::uint8_t>(40, 0xEE)); // unknown: skipped
    {
        Bytes body;
        // All three bytes are in the block, yet the record must hold only two, because a simple
        // packet block stores no captured length and the snap length decides. The original length
        // stays 3.
        body.U32(3).Raw(In); // simple packet: original length 3, cut to the snap length 2
        test::Block(b, 3, body.Data());
    }
    {
        Bytes body;
        // The time is split into a high word of 0 and a low word of 1500. At the default
        // microseconds that is 1,500,000 ns.
        body.U16(0).U16(0).U32(0).U32(1500).U32(1).U32(1).Raw(Ack); // obsolete packet block
        test::Block(b, 2, body.Data());
    }
    test::Block(b, 5, std::vector<std::uint8_t>(16, 0)); // interface statistics: skipped
    auto reader = Open(b);
    std::vector<std::vector<std::uint8_t>> bytes;
    const auto records = ReadAll(*reader, &bytes);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_FALSE(records[0].hasTimestamp);
    EXPECT_EQ(bytes[0], (std::vector<std::uint8_t>{0x69, 0x82}));
    EXPECT_EQ(records[0].originalLength, 3u);
    EXPECT_TRUE(records[1].hasTimestamp);
    EXPECT_EQ(records[1].timestampNs, 1'500'000u);
    EXPECT_EQ(bytes[1], Ack);
    // A record without time takes the time of the one before it.
    RecordClock clock;
    // The clock keeps state, so the records must be passed in file order. The first has no time
    // and nothing before it, so it gives 0. The second is the first with a timestamp and becomes
    // the origin, so it gives 0 as well and not 0.0015.
    EXPECT_EQ(clock.Seconds(records[0]), 0.0);
    EXPECT_EQ(clock.Seconds(records[1]), 0.0);
}

TEST(PcapngReader, EventsFromCustomBlocksAndTextRecords) {
    Bytes b(true);
    test::SectionHeader(b);
    test::Interface(b, 288);
    test::Interface(b, 252);
    test::EventBlock(b, 30, 0, 100); // keep-alive
    test::EnhancedPacket(b, 1, 200, test::ExportedPdu("syslog", "Detected speed: High-Speed"));
    // The text came in on interface 1 and this packet is on interface 0, so a detected speed
    // applies across interfaces.
    test::EnhancedPacket(b, 0, 300, In); // now high speed
    test::EnhancedPacket(b, 1, 400, test::ExportedPdu("syslog", "Folded 12 empty frames"));
    test::EnhancedPacket(b, 1, 500, test::ExportedPdu("other", "Starting capture")); // skipped
    test::EventBlock(b, 99, 0, 600);                                                 // unknown code
    {
        Bytes body(true); // another enterprise's custom block
        body.U32(12345).U32(0x33430005).U32(0).U32(0).U32(0);
        test::Block(b, 0x40000BAD, body.Data());
    }
    test::EventBlock(b, 9, 0, 700); // speed changed to full
    test::EnhancedPacket(b, 0, 800, In);
    auto reader = Open(b);
    std::vector<CaptureRecord> records;
    std::vector<std::string> texts;
    CaptureRecord r;
    while (reader->Next(r)) {
        // The text is copied out before the next call to Next, and the checks below use these
        // copies.
        texts.emplace_back(r.text);
        records.push_back(r);
    }
    // Three of the nine blocks after the interfaces give no record: the "other" PDU, event code 99
    // and the other enterprise's custom block.
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records[0].kind, CaptureRecord::Kind::Event);
    EXPECT_EQ(records[0].event, BusEventCode::LowSpeedKeepAlive);
    EXPECT_EQ(records[0].timestampNs, 100u);
    EXPECT_EQ(records[1].event, BusEventCode::SpeedChangedHigh);
    EXPECT_EQ(texts[1], "Detected speed: High-Speed");
    EXPECT_EQ(records[1].interfaceId, 1u);
    EXPECT_EQ(records[2].kind, CaptureRecord::Kind::Packet);
    EXPECT_EQ(records[2].speed, UsbSpeed::High);
    // A text the reader finds no bus event in is still delivered, with the code None and its
    // wording kept.
    EXPECT_EQ(records[3].event, BusEventCode::None);
    EXPECT_EQ(texts[3], "Folded 12 empty frames");
    EXPECT_EQ(records[4].event, BusEventCode::SpeedChangedFull);
    EXPECT_EQ(records[5].speed, UsbSpeed::Full);
    EXPECT_EQ(reader->ForeignRecordsSkipped(), 2u); // the "other" PDU and the unknown code
}

TEST(PcapngReader, EventBlocksWithTrailingBytesAreRead) {
    Bytes b;
    test::SectionHeader(b);
    test::Interface(b, 288);
    Bytes body;
    // The low digits of the second word hold the event code, 20, and 42 is the timestamp. The
    // final word is the extra one, and reading must neither fail on it nor take it for another
    // record.
    body.U32(62392).U32(0x33430000u | 20).U32(0).U32(0).U32(42).U32(0xFFFFFFFF);
    test::Block(b, 0x00000BAD, body.Data());
    auto reader = Open(b);
    CaptureRecord r;
    ASSERT_TRUE(reader->Next(r));
    EXPECT_EQ(r.event, BusEventCode::Se1);
    EXPECT_EQ(r.timestampNs, 42u);
    EXPECT_FALSE(reader->Next(r));
}

TEST(PcapngReader, OtherInterfacesAreSkippedOnceAUsbInterfaceExists) {
    Bytes b;
    test::SectionHeader(b);
    test::Interface(b, 288);
    test::Interface(b, 1); // Ethernet beside the USB interface
    test::EnhancedPacket(b, 1, 1, {1, 2, 3, 4});
    test::EnhancedPacket(b, 0, 2, In);
    auto reader = Open(b);
    EXPECT_EQ(ReadAll(*reader).size(), 1u);
    // The Ethernet packet is passed over without an error, but it is counted, so that callers can
    // tell something was left out.
    EXPECT_EQ(reader->ForeignRecordsSkipped(), 1u);
}

struct Hostile {
    const char* name;
    std::function<Bytes()> file;
    const char* reason;
    // Where the error must point: in most cases the start of the faulty block, not the field
    // inside it.
    std::uint64_t offset;
    // How many records Next must deliver before it throws. Good data ahead of the fault is not
    // lost.
    int recordsBefore;
};

// Offsets: the section header of test::SectionHeader is 28 bytes, an interface block with
// if_tsresol 32 bytes, an enhanced packet block of a 3-byte packet 36 bytes.
constexpr std::uint64_t Shb = 28;
// 12 bytes of framing, 8 of fixed fields, 8 for the padded if_tsresol option and 4 for the end of
// the options.
constexpr std::uint64_t Idb = 32;
// 12 bytes of framing, 20 of fixed fields and the 3 packet bytes padded to 4.
constexpr std::uint64_t Epb = 36;

// A valid beginning of 28 + 32 + 36 = 96 bytes with one packet. A fault appended to it is expected
// at offset 96 with one record before it.
Bytes Start(bool big = false) {
    Bytes b(big);
    test::SectionHeader(b);
    test::Interface(b, 288);
    test::EnhancedPacket(b, 0, 1, In);
    return b;
}

const Hostile HostileFiles[] = {
    {"truncated section header",
     [] {
         Bytes b;
         b.U32(0x0A0D0D0A).U32(28);
         return b;
     },
     "truncated section header", 0, 0},
    {"unknown byte-order mark",
     [] {
         Bytes b;
         b.U32(0x0A0D0D0A).U32(28).U32(0x11223344).U16(1).U16(0).U64(0).U32(28);
         return b;
     },
     "unknown byte-order mark 0x11223344", 0, 0},
    {"unknown byte-order mark in a later section",
     [] {
         Bytes b = Start();
         b.U32(0x0A0D0D0A).U32(28).U32(0x11223344).U16(1).U16(0).U64(0).U32(28);
         return b;
     },
     "unknown byte-order mark", Shb + Idb + Epb, 1},
    {"version 2",
     [] {
         Bytes b;
         b.U32(0x0A0D0D0A).U32(28).U32(0x1A2B3C4D).U16(2).U16(0).U64(0).U32(28);
         return b;
     },
     "pcapng version 2.0 is not supported", 0, 0},
    {"block length less than 12",
     [] {
         Bytes b = Start();
         b.U32(6).U32(8);
         return b;
     },
     "block length 8 is less than 12", Shb + Idb + Epb, 1},
    {"block length not a multiple of 4",
     [] {
         Bytes b = Start();
         // 8 bytes of header and 29 of body make up the full 37, so the block is complete and only
         // its length is wrong.
         b.U32(6).U32(37).Raw(std::vector<std::uint8_t>(29, 0));
         return b;
     },
     "block length 37 is not a multiple of 4", Shb + Idb + Epb, 1},
    {"truncated block header",
     [] {
         Bytes b = Start();
         b.U32(6);
         return b;
     },
     "truncated block header", Shb + Idb + Epb, 1},
    {"truncated packet block",
     [] {
         Bytes b = Start();
         test::EnhancedPacket(b, 0, 2, In);
         Bytes cut;
         // Cutting 6 bytes removes the 4-byte trailer, the padding and the last packet byte, which
         // leaves 30 of the block's 36.
         cut.Raw(std::vector<std::uint8_t>(b.Data().begin(), b.Data().end() - 6));
         return cut;
     },
     "truncated enhanced packet block (30 of 36 bytes)", Shb + Idb + Epb, 1},
    {"trailer differs from the length",
     [] {
         Bytes b = Start();
         // The block type is unknown and would be skipped, but its trailer (20) is still compared
         // with its length (16).
         b.U32(0x12345678).U32(16).U32(0).U32(20);
         return b;
     },
     "differs from its trailer", Shb + Idb + Epb, 1},
    {"interface id without an interface block",
     [] {
         Bytes b = Start();
         test::EnhancedPacket(b, 3, 2, In);
         return b;
     },
     "record of interface 3, which has no interface block", Shb + Idb + Epb, 1},
    {"event of an interface without an interface block",
     [] {
         Bytes b = Start();
         test::EventBlock(b, 25, 1, 2);
         return b;
     },
     "record of interface 1, which has no interface block", Shb + Idb + Epb, 1},
    {"interfaces end with their section",
     [] {
         Bytes b = Start();
         // The new section starts with no interfaces, so id 0, valid a moment ago, no longer
         // resolves. The error is one section header further on than in the cases above.
         test::SectionHeader(b);
         test::EnhancedPacket(b, 0, 2, In);
         return b;
     },
     "record of interface 0, which has no interface block", Shb + Idb + Epb + Shb, 1},
    {"record longer than its block",
     [] {
         Bytes b = Start();
         Bytes body;
         // The block claims 100 captured bytes but holds 3 and a byte of padding.
         body.U32(0).U32(0).U32(2).U32(100).U32(100).Raw(In);
         test::Block(b, 6, body.Data());
         return b;
     },
     "record of 100 bytes is longer than its block", Shb + Idb + Epb, 1},
    // A simple packet block holds its packet up to the snap length: a block too short for
    // that is damaged, and its padding is no part of the packet.
    {"simple packet block shorter than its packet",
     [] {
         Bytes b = Start();
         Bytes body;
         body.U32(9).Raw(In); // 9 bytes on the wire, 3 held and one byte of padding
         test::Block(b, 3, body.Data());
         return b;
     },
     "record of 9 bytes is longer than its block", Shb + Idb + Epb, 1},
    {"simple packet block shorter than its packet cut to the snap length",
     [] {
         Bytes b;
         test::SectionHeader(b);
         // The packet is cut to min(9, 6) = 6 bytes, still more than the 4 that follow the length
         // field.
         test::Interface(b, 288, 9, 0, 6);
         Bytes body;
         body.U32(9).Raw(In);
         test::Block(b, 3, body.Data());
         return b;
     },
     "record of 6 bytes is longer than its block", Shb + Idb, 0},
    {"record longer than the snap length",
     [] {
         Bytes b;
         test::SectionHeader(b);
         // An enhanced packet block states its own captured length, so 3 bytes against a snap
         // length of 2 is an error. A simple packet block is cut to the snap length instead.
         test::Interface(b, 288, 9, 0, 2);
         test::EnhancedPacket(b, 0, 2, In);
         return b;
     },
     "record of 3 bytes is longer than the snap length 2", Shb + Idb, 0},
    {"2 GB block length",
     [] {
         Bytes b = Start();
         // The captured length 0x7FFFFF00 is 2147483392. The size limit must be checked before the
         // block is read or memory is set aside for it, otherwise the error would be a truncation.
         b.U32(6).U32(0x80000000u).U32(0).U32(0).U32(0).U32(0x7FFFFF00u).U32(0x7FFFFF00u);
         return b;
     },
     "record of 2147483392 bytes is longer than 262144", Shb + Idb + Epb, 1},
    {"2 GB unknown block is read past, not held",
     [] {
         Bytes b = Start();
         // Unknown blocks have no size limit, so this one is skipped until the file ends: 8 bytes
         // of header and 64 of body make the 72 in the message.
         b.U32(0x0BADBEEF).U32(0x80000000u).Raw(std::vector<std::uint8_t>(64, 0));
         return b;
     },
     "truncated block (72 of 2147483648 bytes)", Shb + Idb + Epb, 1},
    {"2 GB interface block",
     [] {
         Bytes b = Start();
         b.U32(1).U32(0x80000000u).U32(288);
         return b;
     },
     "interface block of 2147483648 bytes is too large", Shb + Idb + Epb, 1},
    {"option running past its interface block",
     [] {
         Bytes b;
         test::SectionHeader(b);
         Bytes body;
         // Option 9 claims 40 bytes where only 4 remain in the block.
         body.U16(288).U16(0).U32(0).U16(9).U16(40).U32(0);
         test::Block(b, 1, body.Data());
         return b;
     },
     "interface option 9 runs past its block", Shb, 0},
    {"host-side URB interface",
     [] {
         Bytes b;
         test::SectionHeader(b);
         // This link type is refused at the interface block itself, without waiting for a packet.
         test::Interface(b, 220);
         return b;
     },
     "interface 0 is a host-side URB capture (link type 220", Shb, 0},
    {"only a non-USB interface",
     [] {
         Bytes b;
         test::SectionHeader(b);
         // The error points at the interface block and not at the packet. The next case puts
         // another block in front of the interface, and there the error comes only with the
         // packet.
         test::Interface(b, 1);
         test::EnhancedPacket(b, 0, 1, In);
         return b;
     },
     "the file is not a USB bus capture (link type 1, Ethernet); Lattice needs bus-level USB "
     "packets (link type 288/293/294/295)",
     Shb, 0},
    {"only a non-USB interface, declared after another block",
     [] {
         Bytes b;
         test::SectionHeader(b);
         // 12 bytes of framing and 4 of body, the 16 in the expected offset.
         test::Block(b, 4, {0, 0, 0, 0});
         test::Interface(b, 1);
         test::EnhancedPacket(b, 0, 1, In);
         return b;
     },
     "packet of interface 0, which is not a USB bus capture (link type 1", Shb + 16 + Idb, 0},
    {"timestamp beyond 64-bit nanoseconds",
     [] {
         Bytes b;
         test::SectionHeader(b);
         test::Interface(b, 288, 0); // seconds
         // 2^60 seconds is far beyond what 64 bits hold once multiplied by 1,000,000,000, so the
         // conversion has to notice the overflow.
         test::EnhancedPacket(b, 0, 1ull << 60, In);
         return b;
     },
     "timestamp out of range", Shb + Idb, 0},
    {"negative time after the offset",
     [] {
         Bytes b;
         test::SectionHeader(b);
         // The packet is at 1 ns and the offset is -5 s, so the sum is below zero. The offset
         // option adds 12 bytes to the interface block, hence the + 12.
         test::Interface(b, 288, 9, -5);
         test::EnhancedPacket(b, 0, 1, In);
         return b;
     },
     "timestamp out of range", Shb + Idb + 12, 0},
};

TEST(PcapngReader, HostileFilesGiveTheirErrorAfterTheRecordsBeforeIt) {
    for (const Hostile& c : HostileFiles) {
        SCOPED_TRACE(c.name);
        // Declared outside the try block so that the count survives the exception and can be
        // checked after it.
        int records = 0;
        try {
            auto reader = Open(c.file());
            CaptureRecord r;
            while (reader->Next(r)) {
                ++records;
            }
            // Reached only when the file is read to its end without an error, which is a failure
            // for every file in this table.
            ADD_FAILURE() << "no error";
        } catch (const CaptureFileError& e) {
            EXPECT_NE(e.reason.find(c.reason), std::string::npos) << e.what();
            EXPECT_EQ(e.offset, c.offset) << e.what();
        }
        EXPECT_EQ(records, c.recordsBefore);
    }
}

// The same packets in a big-endian section read as in a little-endian one.
TEST(PcapngReader, BigEndianSectionsReadAsLittleEndianOnes) {
    std::vector<std::vector<std::uint8_t>> little;
    std::vector<std::vector<std::uint8_t>> big;
    auto a = Open(Start(false));
    auto b = Open(Start(true));
    const auto ra = ReadAll(*a, &little);
    const auto rb = ReadAll(*b, &big);
    ASSERT_EQ(ra.size(), 1u);
    ASSERT_EQ(rb.size(), 1u);
    EXPECT_EQ(ra[0].timestampNs, rb[0].timestampNs);
    // The packet bytes are the same in both byte orders; only the block fields around them are
    // swapped.
    EXPECT_EQ(little, big);
}

TEST(PcapngReader, ZeroLengthRecordsAreSkippedAndCounted) {
    Bytes b = Start();
    test::EnhancedPacket(b, 0, 2, {});
    test::EnhancedPacket(b, 0, 3, In);
    auto reader = Open(b);
    // Start supplies one packet and the last block the other. The empty record between them is
    // dropped without ending the loop early.
    EXPECT_EQ(ReadAll(*reader).size(), 2u);
    EXPECT_EQ(reader->EmptyRecordsSkipped(), 1u);
}

} // namespace
} // namespace capture
