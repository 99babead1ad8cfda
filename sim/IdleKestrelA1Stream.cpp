/*
 * Turns elapsed time into escape-framed records of an idle 48 MHz bus. Produce moves the clock on
 * and emits a wrap for each full 65536 ticks; the Append methods add records at the time Produce
 * last reached. After Produce, ticks_ trails that time by less than 65536 ticks, which is why a
 * packet's delta fits 16 bits.
 */
#include "sim/IdleKestrelA1Stream.h"

#include "usbdk/UsbCrc.h"

namespace sim {

namespace {

constexpr double kTicksPerSecond = 48e6;
constexpr std::uint8_t kEscape = 0xEC;

// A body byte equal to the escape is doubled, so that a reader can tell it from the start of a
// record. Headers skip this and must not be 0xEC.
void Put(std::vector<std::uint8_t>& out, std::uint8_t b) {
    out.push_back(b);
    if (b == kEscape) {
        out.push_back(kEscape);
    }
}

void Begin(std::vector<std::uint8_t>& out, std::uint8_t header) {
    out.push_back(kEscape);
    out.push_back(header);
}

} // namespace

void IdleKestrelA1Stream::Restart() {
    ticks_ = 0;
    now_ = 0.0;
}

void IdleKestrelA1Stream::Produce(double seconds, std::vector<std::uint8_t>& out) {
    if (seconds <= now_) {
        return;
    }
    now_ = seconds;
    const auto target = static_cast<std::uint64_t>(seconds * kTicksPerSecond);
    // At 0.002 s the target is 96000 ticks: one wrap is written, ticks_ becomes 65536 and 30464
    // ticks stay for the next delta.
    while (ticks_ + 65536 <= target) {
        Begin(out, 0xC0); // the 16-bit time counter wrapped
        ticks_ += 65536;
    }
}

void IdleKestrelA1Stream::AppendDataPacket(const std::uint8_t* payload, std::size_t length,
                                           std::vector<std::uint8_t>& out) {
    const auto target = static_cast<std::uint64_t>(now_ * kTicksPerSecond);
    const auto delta = static_cast<std::uint16_t>(target - ticks_);
    ticks_ += delta;
    Begin(out, 0x2F); // packet with its own PID byte, 16-bit delta, full speed
    Put(out, static_cast<std::uint8_t>(delta & 0xFF));
    Put(out, static_cast<std::uint8_t>(delta >> 8));
    Put(out, 0xC3); // DATA0
    for (std::size_t i = 0; i < length; ++i) {
        Put(out, payload[i]);
    }
    const auto crc = usbdk::Crc16(payload, static_cast<std::uint32_t>(length));
    Put(out, static_cast<std::uint8_t>(crc & 0xFF));
    Put(out, static_cast<std::uint8_t>(crc >> 8));
}

void IdleKestrelA1Stream::AppendOverflow(std::vector<std::uint8_t>& out) {
    Begin(out, 0xFF);
    Begin(out, 0x80); // an ignored record, so that the report is complete
}

void IdleKestrelA1Stream::AppendSameHostController(std::vector<std::uint8_t>& out) {
    Begin(out, 0xCB);
    Begin(out, 0x80);
}

} // namespace sim
