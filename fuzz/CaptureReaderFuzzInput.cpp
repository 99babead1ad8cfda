/*
 * Checks that the result of reading a capture does not depend on how its bytes are split over
 * reads. Read drains a source into a Reading, with copies of all the data, and does so once from
 * memory and once through TricklingByteSource; the two Readings are then compared. On the way it
 * checks each record's offset and size and sends the record through the clock and the bus-event
 * mapping. A malformed file is a normal outcome, provided both readings fail with the same text.
 */
#include "fuzz/CaptureReaderFuzzInput.h"

#include <algorithm>
#include <memory>
#include <span>
#include <vector>

#include "capture/BusEventElements.h"
#include "capture/CaptureFileReader.h"
#include "capture/CaptureSurvey.h"

namespace {

using namespace capture;

// Hands out its bytes 1, 2, 3, 5 or 7 at a time, so that every record crosses reads.
class TricklingByteSource : public ByteSource {
public:
    // Keeps a view only, so the input bytes must outlive the source.
    explicit TricklingByteSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::size_t Read(std::span<std::uint8_t> out) override {
        static constexpr std::size_t Steps[] = {1, 2, 3, 5, 7};
        // The smallest of room, remainder and step wins: 10 bytes come out as 1, 2, 3 and 4, and
        // the next call returns 0 for the end.
        const std::size_t n = std::min({out.size(), bytes_.size() - position_, Steps[step_++ % 5]});
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(position_), n, out.begin());
        position_ += n;
        return n;
    }
    std::uint64_t Size() const override { return bytes_.size(); }
    const std::string& Name() const override { return name_; }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
    std::size_t step_ = 0;
    std::string name_ = "fuzz";
};

// The outcome of one pass. Entry i of bytes and texts belongs to record i; error holds the
// reader's exception text and broken the last invariant violated.
struct Reading {
    std::vector<CaptureRecord> records; // views cleared
    std::vector<std::vector<std::uint8_t>> bytes;
    std::vector<std::string> texts;
    std::string error;
    std::string broken;
};

// Records read before an error stay in the result, so they are compared too. Only CaptureFileError
// is caught; another exception escapes and ends the run.
Reading Read(std::unique_ptr<ByteSource> source) {
    Reading reading;
    try {
        auto reader = CaptureFileReader::Open(std::move(source));
        CaptureRecord r;
        std::uint64_t lastOffset = 0;
        BusEventElements events;
        RecordClock clock;
        std::vector<usbdk::UsbElement*> elements;
        double last = 0;
        while (reader->Next(r)) {
            // Equal offsets are allowed for successive records; only a step backwards counts as
            // broken.
            if (r.fileOffset >= reader->FileSize() || r.fileOffset < lastOffset ||
                reader->BytesRead() > reader->FileSize()) {
                reading.broken = "record offset outside the file or going backwards";
            }
            if (r.kind == CaptureRecord::Kind::Packet &&
                (r.bytes.empty() || r.bytes.size() > 262144)) {
                reading.broken = "packet record empty or larger than a record can be";
            }
            lastOffset = r.fileOffset;
            last = clock.Seconds(r);
            // The elements made here are released unexamined: the mapping is run for crashes, not
            // for its output.
            if (r.kind == CaptureRecord::Kind::Event) {
                events.OnEvent(r, last, elements);
            } else {
                events.OnPacket(last, elements);
            }
            // The contents are copied out before the views are emptied, so no stored record
            // carries a view past this iteration.
            reading.bytes.emplace_back(r.bytes.begin(), r.bytes.end());
            reading.texts.emplace_back(r.text);
            r.bytes = {};
            r.text = {};
            reading.records.push_back(r);
            for (usbdk::UsbElement* e : elements) {
                e->Release();
            }
            elements.clear();
        }
        // Finish may still hand out elements, which need the same release; it is given the time of
        // the last record.
        events.Finish(last, elements);
        for (usbdk::UsbElement* e : elements) {
            e->Release();
        }
    } catch (const CaptureFileError& e) {
        reading.error = e.what();
    }
    return reading;
}

// Leaves out bytes and text, which Read has emptied in both records and which are compared from
// their own vectors.
bool Same(const CaptureRecord& a, const CaptureRecord& b) {
    return a.kind == b.kind && a.timestampNs == b.timestampNs && a.hasTimestamp == b.hasTimestamp &&
           a.interfaceId == b.interfaceId && a.linkType == b.linkType && a.speed == b.speed &&
           a.originalLength == b.originalLength && a.event == b.event &&
           a.fileOffset == b.fileOffset;
}

} // namespace

std::string RunCaptureReaderInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const Reading whole = Read(std::make_unique<MemoryByteSource>(bytes, "fuzz"));
    const Reading trickled = Read(std::make_unique<TricklingByteSource>(bytes));
    if (!whole.broken.empty()) {
        return whole.broken;
    }
    if (whole.error != trickled.error) {
        return "the error depends on how the file is read: \"" + whole.error + "\" / \"" +
               trickled.error + "\"";
    }
    // The sizes are compared first because this form of std::equal takes the second range to be at
    // least as long as the first.
    if (whole.records.size() != trickled.records.size() || whole.bytes != trickled.bytes ||
        whole.texts != trickled.texts ||
        !std::equal(whole.records.begin(), whole.records.end(), trickled.records.begin(), Same)) {
        return "the records depend on how the file is read";
    }
    // The survey gets a fresh reader, as the earlier ones have been read through. A file error is
    // acceptable here.
    try {
        auto reader = CaptureFileReader::Open(std::make_unique<MemoryByteSource>(bytes, "fuzz"));
        SurveyCapture(*reader);
    } catch (const CaptureFileError&) {
    }
    return "";
}
