/*
 * Translates bus items, one at a time and in time order, into the escape-framed records of a 48
 * MHz capture. Encode drops what the unit cannot report, converts the item's time to ticks and
 * picks a header; Record then writes the distance from lastTick_ and moves lastTick_ on. Finish
 * closes the stream with an ignorable record.
 */
#include "sim/KestrelA1StreamEncoder.h"

#include "sim/CaptureClock.h"
#include "sim/EncodeTimeline.h"
#include "sim/EscapeRecordWriter.h"

namespace {

// 96 ticks are 2 us at 48 MHz.
constexpr std::uint64_t LatencyTicks = 96;

} // namespace

bool KestrelA1StreamEncoder::Carries(const BusItem& item) {
    switch (item.kind) {
    case BusItemKind::Packet:
        return item.speed == usbdk::UsbSpeed::Low || item.speed == usbdk::UsbSpeed::Full;
    case BusItemKind::HighSpeedHandshake:
    case BusItemKind::SingleEndedOne:
    case BusItemKind::EndOfCapture:
        return false;
    default:
        return true;
    }
}

void KestrelA1StreamEncoder::Record(std::uint8_t header, std::uint64_t tick,
                                    const std::uint8_t* body, std::uint32_t length,
                                    std::vector<std::uint8_t>& out) {
    // An item dated before lastTick_ gets a gap of 0, and lastTick_ never moves back. A gap of
    // 140000 becomes two wraps and a delta of 8928.
    std::uint64_t gap = tick > lastTick_ ? tick - lastTick_ : 0;
    lastTick_ += gap;
    for (; gap >= 65536; gap -= 65536) {
        EscapeRecordWriter::Begin(0xC0, out);
    }
    // No header of this format is 0xEC.
    EscapeRecordWriter::Record(header, 0x20, static_cast<std::uint32_t>(gap), body, length, out);
}

void KestrelA1StreamEncoder::Encode(const BusItem& item, std::vector<std::uint8_t>& out) {
    if (!Carries(item)) {
        return;
    }
    const std::uint64_t tick = CaptureClock::Ticks(item.time, TicksPerSecond);
    std::uint8_t event = 0;
    std::uint64_t latency = 0;
    switch (item.kind) {
    case BusItemKind::Packet: {
        const std::uint32_t length = item.bytes.Length();
        if (length == 0) {
            return;
        }
        const std::uint8_t* bytes = item.bytes.Data();
        const std::uint8_t pid = bytes[0];
        const std::uint8_t code = pid & 0x0F;
        const std::uint8_t speed = item.speed == usbdk::UsbSpeed::Low ? 0x10 : 0x00;
        // The PID byte is dropped when its high nibble is the complement of the low one, as the
        // code then rebuilds it: 0xC3 becomes code 3, while 0xC5 is sent whole. Code 0x0F marks a
        // whole PID, so a PID of 0x0F is sent whole too.
        if (code != 0x0F && (pid >> 4) == (~code & 0x0F)) {
            Record(static_cast<std::uint8_t>(speed | code), tick, bytes + 1, length - 1, out);
        } else {
            Record(static_cast<std::uint8_t>(speed | 0x0F), tick, bytes, length, out);
        }
        return;
    }
    case BusItemKind::ResetBegins:
        event = 1;
        latency = LatencyTicks;
        break;
    case BusItemKind::ResetEnds:
        event = 2;
        break;
    case BusItemKind::SuspendBegins:
        event = 5;
        latency = LatencyTicks;
        break;
    case BusItemKind::SuspendEnds:
        event = 6;
        break;
    case BusItemKind::KeepAlive:
        event = 7;
        break;
    case BusItemKind::PowerOn:
        event = 8;
        latency = LatencyTicks;
        break;
    case BusItemKind::PowerOff:
        event = 9;
        latency = LatencyTicks;
        break;
    case BusItemKind::SameHostController:
        // No delta is written here, so lastTick_ stays and the next record covers the gap.
        EscapeRecordWriter::Begin(0xCB, out);
        return;
    case BusItemKind::Overflow:
        EscapeRecordWriter::Begin(0xFF, out);
        return;
    default:
        return;
    }
    // The latency also moves lastTick_: after a reset at tick 1000, written as 1096, a packet at
    // 1050 gets delta 0 and one at 1200 gets 104.
    Record(static_cast<std::uint8_t>(0x40 | event), tick + latency, nullptr, 0, out);
}

void KestrelA1StreamEncoder::Finish(std::vector<std::uint8_t>& out) {
    EscapeRecordWriter::Begin(0x80, out);
}

std::vector<std::uint8_t> KestrelA1StreamEncoder::EncodeAll(const BusTimeline& timeline) {
    return EncodeTimeline<KestrelA1StreamEncoder>(timeline);
}
