/*
 * Translates bus items, given in time order, into the escape-framed records of a 60 MHz capture.
 * Encode builds a header from the item's kind, speed and PID code, and Record writes it with the
 * distance from lastTick_, which it then moves on. Packets and events share that path, so a delay
 * added to one event also affects the deltas after it.
 */
#include "sim/MeridianB2StreamEncoder.h"

#include "sim/CaptureClock.h"
#include "sim/EncodeTimeline.h"
#include "sim/EscapeRecordWriter.h"
#include "usbdk/UsbCrc.h"

namespace {

// These are 2 us and 3 ms at 60 MHz.
constexpr std::uint64_t ResetLatencyTicks = 120;
constexpr std::uint64_t SuspendLatencyTicks = 180000;
// Bits 4 and 5 change meaning with bit 7. In a packet they give the speed (high, low, neither for
// full); in an event, bit 5 marks the begin or power-on side, and the handshake stores its result
// in both.
constexpr std::uint8_t EventBit = 0x80;
constexpr std::uint8_t WideDelta = 0x40;
constexpr std::uint8_t Bit5 = 0x20;
constexpr std::uint8_t Bit4 = 0x10;

} // namespace

bool MeridianB2StreamEncoder::Carries(const BusItem&) {
    return true;
}

void MeridianB2StreamEncoder::Record(std::uint8_t header, std::uint64_t tick,
                                     const std::uint8_t* body, std::uint32_t length,
                                     std::vector<std::uint8_t>& out) {
    // An earlier tick gives a gap of 0 and leaves lastTick_ alone. A gap of 200000 becomes three
    // fillers of 65535 and a final delta of 3395.
    std::uint64_t gap = tick > lastTick_ ? tick - lastTick_ : 0;
    lastTick_ += gap;
    // Gaps beyond 16 bits ride on ignored event records (code 0) with the largest delta.
    for (; gap > 0xFFFF; gap -= 0xFFFF) {
        EscapeRecordWriter::Record(EventBit, WideDelta, 0xFFFF, nullptr, 0, out);
    }
    // The encoder never writes event code 12 with bits 6 and 5, 0xEC.
    EscapeRecordWriter::Record(header, WideDelta, static_cast<std::uint32_t>(gap), body, length,
                               out);
}

void MeridianB2StreamEncoder::Encode(const BusItem& item, std::vector<std::uint8_t>& out) {
    const std::uint64_t tick = CaptureClock::Ticks(item.time, TicksPerSecond);
    std::uint8_t header = EventBit;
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
        std::uint8_t speed = 0;
        if (item.speed == usbdk::UsbSpeed::High) {
            speed = Bit4;
        } else if (item.speed == usbdk::UsbSpeed::Low) {
            speed = Bit5;
        }
        // At high speed 0xC3 gives header 0x13 and loses its PID byte, while 0xC5 fails the
        // complement and goes whole after 0x10. PID 0xF0 has code 0 as well, so it is dropped only
        // from a three-byte packet whose last five bits match the CRC5 of the 11 bits before them.
        const bool complement = (pid >> 4) == (~code & 0x0F);
        if (complement && code != 0) {
            Record(static_cast<std::uint8_t>(speed | code), tick, bytes + 1, length - 1, out);
        } else if (complement && length == 3 && usbdk::Crc5(bytes + 1, 11) == (bytes[2] >> 3)) {
            Record(speed, tick, bytes + 1, 2, out); // EXT token
        } else {
            Record(speed, tick, bytes, length, out);
        }
        return;
    }
    case BusItemKind::ResetBegins:
        header |= Bit5 | 1;
        latency = ResetLatencyTicks;
        break;
    case BusItemKind::ResetEnds:
        header |= 1;
        break;
    case BusItemKind::SuspendBegins:
        header |= Bit5 | 2;
        // Record advances lastTick_ by this delay too, so items in the following 3 ms get a delta
        // of 0.
        latency = SuspendLatencyTicks;
        break;
    case BusItemKind::SuspendEnds:
        header |= 2;
        break;
    case BusItemKind::KeepAlive:
        header |= 3;
        break;
    case BusItemKind::PowerOn:
        header |= Bit5 | 4;
        break;
    case BusItemKind::PowerOff:
        header |= 4;
        break;
    case BusItemKind::HighSpeedHandshake:
        // The low two bits of the result go to bits 4-5: a result of 2 gives 0xA5.
        header |= static_cast<std::uint8_t>(((item.result & 3) << 4) | 5);
        break;
    case BusItemKind::SingleEndedOne:
        header |= 11;
        break;
    case BusItemKind::Overflow:
        header |= 9;
        break;
    case BusItemKind::SameHostController:
        header |= 10;
        break;
    case BusItemKind::EndOfCapture:
        header |= 15;
        break;
    }
    Record(header, tick + latency, nullptr, 0, out);
}

void MeridianB2StreamEncoder::Finish(std::vector<std::uint8_t>& out) {
    EscapeRecordWriter::Begin(EventBit, out); // event code 0, ignored
}

std::vector<std::uint8_t> MeridianB2StreamEncoder::EncodeAll(const BusTimeline& timeline) {
    return EncodeTimeline<MeridianB2StreamEncoder>(timeline);
}
