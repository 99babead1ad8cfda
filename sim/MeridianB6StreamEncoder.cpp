/*
 * Turns bus items into marker-framed records appended to the caller's byte buffer. Encode converts
 * an item's time to ticks, picks the type and flags, and leaves the framing to Record. Record
 * keeps two values from call to call, the start of the current 65 536-tick window and the byte
 * count of the last data word, so one encoder must see a stream's items in order from the first
 * on. Finish comes last, because the final record's byte count stays unsent until another header
 * follows.
 */
#include "sim/MeridianB6StreamEncoder.h"

#include <algorithm>

#include "sim/CaptureClock.h"
#include "sim/EncodeTimeline.h"

namespace {

constexpr std::uint64_t ResetLatencyTicks = 120;
constexpr std::uint64_t SuspendLatencyTicks = 180000;

void PutWord(std::uint32_t word, std::vector<std::uint8_t>& out) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
    }
}

} // namespace

bool MeridianB6StreamEncoder::Carries(const BusItem& item) {
    return item.kind != BusItemKind::SameHostController;
}

void MeridianB6StreamEncoder::Record(std::uint8_t type, std::uint8_t flags, std::uint64_t tick,
                                     const std::uint8_t* data, std::uint32_t length,
                                     std::vector<std::uint8_t>& out) {
    // A reset or suspend record is dated later than its item and may already have moved high_ past
    // the next item's tick. Without the clamp the unsigned tick - high_ would come out huge and
    // the loop below would write wrap records almost without end.
    tick = std::max(tick, high_);
    // From high_ = 0, tick 150000 writes two wrap records, moves high_ to 131072 and leaves 18928
    // for the header's upper half.
    while (tick - high_ >= 65536) {
        PutWord(MarkerWord, out);
        PutWord(lastWordValid_ << 6, out); // type 0: time wrap
        lastWordValid_ = 0;
        high_ += 65536;
    }
    std::uint32_t header = type | (lastWordValid_ << 6) | (static_cast<std::uint32_t>(flags) << 8) |
                           (static_cast<std::uint32_t>(tick - high_) << 16);
    if (header == MarkerWord) {
        header |= 0x10; // bits 5-4 are free; a header must not read as the marker
    }
    PutWord(MarkerWord, out);
    PutWord(header, out);
    for (std::uint32_t offset = 0; offset < length; offset += 4) {
        std::uint32_t word = 0;
        for (std::uint32_t i = 0; i < 4 && offset + i < length; ++i) {
            word |= static_cast<std::uint32_t>(data[offset + i]) << (8 * i);
        }
        PutWord(word, out);
        if (word == MarkerWord) {
            PutWord(word, out);
        }
    }
    // Zero stands for a full last word as well as for no data: 6 bytes give 2, 8 bytes give 0.
    lastWordValid_ = length % 4;
}

void MeridianB6StreamEncoder::Encode(const BusItem& item, std::vector<std::uint8_t>& out) {
    const std::uint64_t tick = CaptureClock::Ticks(item.time, TicksPerSecond);
    switch (item.kind) {
    case BusItemKind::Packet: {
        // An empty packet leaves no record, not even the wraps up to its tick; the next record
        // makes them up.
        if (item.bytes.Length() == 0) {
            return;
        }
        std::uint8_t flags = 0;
        if (item.speed == usbdk::UsbSpeed::High) {
            flags = 1;
        } else if (item.speed == usbdk::UsbSpeed::Low) {
            flags = 2;
        }
        Record(8, flags, tick, item.bytes.Data(), item.bytes.Length(), out);
        return;
    }
    case BusItemKind::ResetBegins:
        Record(11, 0, tick + ResetLatencyTicks, nullptr, 0, out);
        return;
    case BusItemKind::ResetEnds:
        Record(11, 1, tick, nullptr, 0, out);
        return;
    case BusItemKind::SuspendBegins:
        Record(12, 0, tick + SuspendLatencyTicks, nullptr, 0, out);
        return;
    case BusItemKind::SuspendEnds:
        Record(12, 1, tick, nullptr, 0, out);
        return;
    case BusItemKind::KeepAlive:
        Record(13, 0, tick, nullptr, 0, out);
        return;
    case BusItemKind::PowerOn:
        Record(14, 1, tick, nullptr, 0, out);
        return;
    case BusItemKind::PowerOff:
        Record(14, 0, tick, nullptr, 0, out);
        return;
    case BusItemKind::HighSpeedHandshake:
        Record(15, static_cast<std::uint8_t>(item.result & 3), tick, nullptr, 0, out);
        return;
    case BusItemKind::SingleEndedOne:
        Record(7, 0, tick, nullptr, 0, out);
        return;
    case BusItemKind::Overflow:
        Record(2, 0, tick, nullptr, 0, out);
        return;
    case BusItemKind::EndOfCapture:
        Record(1, 0, tick, nullptr, 0, out);
        return;
    case BusItemKind::SameHostController:
        return;
    }
}

void MeridianB6StreamEncoder::Finish(std::vector<std::uint8_t>& out) {
    PutWord(MarkerWord, out);
    PutWord(3 | (lastWordValid_ << 6), out); // type 3, ignored
    lastWordValid_ = 0;
}

std::vector<std::uint8_t> MeridianB6StreamEncoder::EncodeAll(const BusTimeline& timeline) {
    return EncodeTimeline<MeridianB6StreamEncoder>(timeline);
}
