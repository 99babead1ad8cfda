/*
 * Turns fuzz bytes into bus elements, saves them with the capture writer and checks the resulting
 * file against a list of what was offered. MakeElement draws from Input and appends one Expected
 * per packet, in the order the packets should appear in the file. Once the writer has stopped, its
 * counters are checked, and the file is read back in step with that list. A second CaptureClock,
 * started at the writer's own start time, replays the timing rules to predict each timestamp.
 */
#include "fuzz/CaptureWriterFuzzInput.h"

#include <cstring>
#include <vector>

#include "capture/CaptureClock.h"
#include "capture/CaptureFileBlocks.h"
#include "capture/CaptureFileReader.h"
#include "capture/CaptureFileWriter.h"
#include "usbdk/PacketBuilders.h"
#include "usbdk/UsbElements.h"

namespace {

// The file in memory; written by the writer thread, read once the writer has stopped.
class MemoryOutputFile : public capture::CaptureOutputFile {
public:
    // Holds a reference, so the vector must outlive the writer that owns this object.
    explicit MemoryOutputFile(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    int Open(const std::string&) override {
        bytes_.clear();
        return 0;
    }
    // Accepts everything in one go; short writes and write errors do not occur in this target.
    long Write(const std::uint8_t* data, std::size_t size) override {
        bytes_.insert(bytes_.end(), data, data + size);
        return static_cast<long>(size);
    }
    int Truncate(std::uint64_t size) override {
        bytes_.resize(static_cast<std::size_t>(size));
        return 0;
    }
    int Close() override { return 0; }

private:
    std::vector<std::uint8_t>& bytes_;
};

// A cursor over the fuzz bytes. Past the end it yields zeros, so an element begun on the last byte
// is still completed, and the caller's loop then stops on Empty.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool Empty() const { return at_ >= size_; }
    std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    // Takes nine bytes whichever branch is chosen: one selector, then eight for the value.
    double Time() {
        // Mostly ordinary times (a few ns to hours), sometimes any bit pattern at all.
        const std::uint8_t how = Byte();
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) {
            bits = bits << 8 | Byte();
        }
        if (how < 0xC0) {
            // Selectors below 0xC0, three in four, end here with whole nanoseconds below 10 000 s.
            return static_cast<double>(bits % 10000000000000ull) * 1e-9;
        }
        double t;
        // Copies the bit pattern itself, so NaN, infinities and negative values can all come out.
        std::memcpy(&t, &bits, sizeof t);
        return t;
    }
    // Gives 0 to 1099, for instance 180 for 1280, except that 0xFFFF gives 70000 so that a very
    // long packet can occur.
    std::uint32_t Length() {
        const std::uint32_t n = static_cast<std::uint32_t>(Byte()) << 8 | Byte();
        return n == 0xFFFF ? 70000 : n % 1100;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// One packet as the file should show it, in order of offering. An entry that is not present has no
// record of its own but still has to be replayed on the clock.
struct Expected {
    std::vector<std::uint8_t> bytes; // as stored: cut at the snap length
    std::uint32_t original;
    double time;
    usbdk::UsbSpeed speed;
    bool startOfFrame = false;
    bool present = true; // false: an empty SOF, which still moves the clock
};

// Makes one packet and, unless it is empty, records what the file should hold for it. An empty one
// returns a default packet and adds no entry, although its speed, time and length have been drawn.
usbdk::UsbPacket MakePacket(Input& in, std::vector<Expected>& expected) {
    const std::uint8_t s = in.Byte() % 5; // Low, LowPre, Full, High, NotSet
    const auto speed = static_cast<usbdk::UsbSpeed>(s == 4 ? 255 : s);
    const double time = in.Time();
    const std::uint32_t length = in.Length();
    std::vector<std::uint8_t> bytes(length);
    for (std::uint32_t i = 0; i < length; ++i) {
        // Only the first 16 bytes are drawn from the input, so a long packet does not use it up;
        // the rest follow from the index, such as 16 * 31 = 496, stored as 240.
        bytes[i] = static_cast<std::uint8_t>(i < 16 ? in.Byte() : i * 31);
    }
    if (length == 0) {
        return {};
    }
    // The stored bytes are cut, while the entry's original length keeps the full value.
    const std::uint32_t stored = std::min(length, capture::WriterSnapLength);
    expected.push_back({{bytes.begin(), bytes.begin() + stored}, length, time, speed});
    return usbdk::CreatePacket(bytes.data(), length, time, speed, false);
}

// The caller owns the returned element and must release it. In each case the packets are made in
// the order the file is expected to hold them, because every MakePacket call appends to the list;
// reordering the calls would make the comparison fail.
usbdk::UsbElement* MakeElement(Input& in, std::vector<Expected>& expected) {
    const std::uint32_t kind = in.Byte() % 11;
    auto* element = usbdk::GetElementFactory().Create(kind);
    switch (static_cast<usbdk::UsbElementKind>(kind)) {
    case usbdk::UsbElementKind::Packet:
        static_cast<usbdk::UsbPacketElement*>(element)->packet = MakePacket(in, expected);
        break;
    case usbdk::UsbElementKind::StartOfFrame: {
        // The list size shows whether MakePacket added an entry. If not, the packet was empty, and
        // a placeholder with the default packet's time and speed takes its place, so back() below
        // is this start-of-frame either way.
        const std::size_t before = expected.size();
        auto& sof = static_cast<usbdk::UsbStartOfFrameElement*>(element)->packet;
        sof = MakePacket(in, expected);
        if (expected.size() == before) {
            expected.push_back({{}, 0, sof.time, sof.speed, true, false});
        }
        expected.back().startOfFrame = true;
        break;
    }
    case usbdk::UsbElementKind::Transaction: {
        auto* t = static_cast<usbdk::UsbTransactionElement*>(element);
        t->token = MakePacket(in, expected);
        t->data = MakePacket(in, expected);
        t->handshake = MakePacket(in, expected);
        break;
    }
    case usbdk::UsbElementKind::SplitTransaction: {
        auto* t = static_cast<usbdk::UsbSplitTransactionElement*>(element);
        t->split = MakePacket(in, expected);
        t->token = MakePacket(in, expected);
        t->data = MakePacket(in, expected);
        t->handshake = MakePacket(in, expected);
        break;
    }
    case usbdk::UsbElementKind::ExtendedTransaction: {
        auto* t = static_cast<usbdk::UsbExtendedTransactionElement*>(element);
        t->token = MakePacket(in, expected);
        t->extendedToken = MakePacket(in, expected);
        t->handshake = MakePacket(in, expected);
        break;
    }
    // This kind and those after it carry no packet, so they add nothing to the list and must not
    // raise the writer's packet count.
    case usbdk::UsbElementKind::Reset: {
        auto* r = static_cast<usbdk::UsbResetElement*>(element);
        r->time = in.Time();
        r->duration = in.Time();
        break;
    }
    case usbdk::UsbElementKind::Suspend: {
        auto* s = static_cast<usbdk::UsbSuspendElement*>(element);
        s->time = in.Time();
        s->duration = in.Time();
        break;
    }
    case usbdk::UsbElementKind::KeepAlive:
        static_cast<usbdk::UsbKeepAliveElement*>(element)->time = in.Time();
        break;
    case usbdk::UsbElementKind::Power: {
        auto* p = static_cast<usbdk::UsbPowerElement*>(element);
        p->time = in.Time();
        p->state = in.Byte();
        break;
    }
    case usbdk::UsbElementKind::HighSpeedHandshake: {
        auto* h = static_cast<usbdk::UsbHighSpeedHandshakeElement*>(element);
        h->time = in.Time();
        h->result = in.Byte();
        break;
    }
    case usbdk::UsbElementKind::SingleEndedOne:
        static_cast<usbdk::UsbSingleEndedOneElement*>(element)->time = in.Time();
        break;
    }
    return element;
}

} // namespace

std::string RunCaptureWriterInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    const std::uint8_t head = in.Byte();
    capture::CaptureWriterOptions options;
    // The low bit of the first byte picks the format and the other seven the speed, so values
    // without an enumerator occur too. A first byte of 5 means pcap and speed 2, which is full
    // speed.
    options.interfaceSpeed = static_cast<usbdk::UsbSpeed>(head >> 1);
    // A roomy queue makes drops unlikely; a drop would switch off the packet-by-packet comparison
    // below.
    options.queueBytes = 64u << 20;
    std::vector<std::uint8_t> file;
    const std::string name = (head & 1) != 0 ? "fuzz.pcap" : "fuzz.pcapng";
    capture::CaptureFileWriter writer(name, options, std::make_unique<MemoryOutputFile>(file));
    std::vector<Expected> expected;
    writer.Start();
    while (!in.Empty()) {
        usbdk::UsbElement* element = MakeElement(in, expected);
        writer.OnElement(element);
        // Released straight after delivery, so the writer cannot lean on the caller's reference
        // for data it still has to save.
        element->Release();
    }
    // Must come before every check below, as the file and the counters are final only then.
    writer.Stop();
    if (!writer.Error().empty()) {
        return "writer failed: " + writer.Error();
    }
    std::size_t present = 0;
    for (const auto& e : expected) {
        // Adds 1 for a packet with bytes and 0 for a placeholder.
        present += e.present;
    }
    if (writer.PacketsSeen() != present) {
        return "packets seen " + std::to_string(writer.PacketsSeen()) + ", offered " +
               std::to_string(present);
    }
    if (writer.BytesWritten() != file.size()) {
        return "bytes written " + std::to_string(writer.BytesWritten()) + ", in the file " +
               std::to_string(file.size());
    }
    // The timestamps the file must hold: the clock's rules (frames kept one period apart at
    // least, the previous timestamp for a packet without a time), packet by packet.
    capture::CaptureClock clock;
    clock.Begin(writer.StartTimeNs());
    std::size_t next = 0;
    // After a drop, the list no longer lines up with the file. The file is then still read to its
    // end, but its packets are not compared.
    const bool exact = writer.PacketsDropped() == 0;
    try {
        auto reader = capture::CaptureFileReader::Open(
            std::make_unique<capture::MemoryByteSource>(file, name));
        capture::CaptureRecord record;
        while (reader->Next(record)) {
            if (record.kind != capture::CaptureRecord::Kind::Packet || !exact) {
                continue;
            }
            // Start-of-frames without bytes left no record, so they are replayed here before the
            // next real packet; otherwise the clock would lag behind the writer's.
            while (next < expected.size() && !expected[next].present) {
                clock.OnStartOfFrame(expected[next].time,
                                     expected[next].speed == usbdk::UsbSpeed::High ? 125e-6 : 1e-3);
                ++next;
            }
            if (next == expected.size()) {
                return "more packets in the file than offered";
            }
            const Expected& e = expected[next++];
            // The frame must reach the clock before its own packet is stamped.
            if (e.startOfFrame) {
                clock.OnStartOfFrame(e.time, e.speed == usbdk::UsbSpeed::High ? 125e-6 : 1e-3);
            }
            if (record.bytes.size() != e.bytes.size() ||
                !std::equal(e.bytes.begin(), e.bytes.end(), record.bytes.begin())) {
                return "packet " + std::to_string(next - 1) + " differs";
            }
            if (record.originalLength != e.original) {
                return "packet " + std::to_string(next - 1) + " original length differs";
            }
            // Called once per packet and in file order, because the clock carries state from one
            // packet to the next.
            if (record.timestampNs != clock.StampAndKeep(e.time)) {
                return "packet " + std::to_string(next - 1) + " timestamp differs";
            }
        }
        // Running out of records is not enough: bytes left unread at the end are a failure as
        // well.
        if (reader->BytesRead() != file.size()) {
            return "the reader stopped before the end";
        }
    } catch (const capture::CaptureFileError& error) {
        return std::string("the written file does not read: ") + error.what();
    }
    // Empty start-of-frames at the end of the stream have no later packet to trigger their replay,
    // so they are passed over before the list is checked for leftovers.
    while (exact && next < expected.size() && !expected[next].present) {
        ++next;
    }
    if (exact && next != expected.size()) {
        return "file holds fewer packets than offered";
    }
    return "";
}
