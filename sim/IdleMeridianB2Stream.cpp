/*
 * Turns elapsed time into escape-framed records of an idle 60 MHz bus. Produce moves the clock on
 * and spends the time in records with a full 16-bit delta; the Append methods write at the time
 * Produce last reached. After Produce, ticks_ is less than 0xFFFF behind the clock, so the rest
 * fits a packet's delta.
 */
#include "sim/IdleMeridianB2Stream.h"

#include "usbdk/UsbCrc.h"

namespace sim {

namespace {

constexpr double kTicksPerSecond = 60e6;
constexpr std::uint8_t kEscape = 0xEC;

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

void PutDelta16(std::vector<std::uint8_t>& out, std::uint16_t delta) {
    Put(out, static_cast<std::uint8_t>(delta & 0xFF));
    Put(out, static_cast<std::uint8_t>(delta >> 8));
}

} // namespace

void IdleMeridianB2Stream::Restart() {
    ticks_ = 0;
    now_ = 0.0;
}

void IdleMeridianB2Stream::Produce(double seconds, std::vector<std::uint8_t>& out) {
    if (seconds <= now_) {
        return;
    }
    now_ = seconds;
    const auto target = static_cast<std::uint64_t>(seconds * kTicksPerSecond);
    // At 0.002 s the target is 120000 ticks: one record takes 65535 and 54465 stay for later. The
    // subtraction cannot wrap, because ticks_ never passes the target.
    while (target - ticks_ >= 0xFFFF) {
        Begin(out, 0xC0); // event code 0 (nothing), 16-bit delta
        PutDelta16(out, 0xFFFF);
        ticks_ += 0xFFFF;
    }
}

void IdleMeridianB2Stream::AppendDataPacket(const std::uint8_t* payload, std::size_t length,
                                            std::vector<std::uint8_t>& out) {
    const auto target = static_cast<std::uint64_t>(now_ * kTicksPerSecond);
    const auto delta = static_cast<std::uint16_t>(target - ticks_);
    ticks_ += delta;
    // The header 0x53 already carries the PID code, so no PID byte follows the delta.
    Begin(out, 0x40 | 0x10 | 0x3); // packet, 16-bit delta, high speed, PID code of DATA0
    PutDelta16(out, delta);
    for (std::size_t i = 0; i < length; ++i) {
        Put(out, payload[i]);
    }
    const auto crc = usbdk::Crc16(payload, static_cast<std::uint32_t>(length));
    Put(out, static_cast<std::uint8_t>(crc & 0xFF));
    Put(out, static_cast<std::uint8_t>(crc >> 8));
}

void IdleMeridianB2Stream::AppendOverflow(std::vector<std::uint8_t>& out) {
    Begin(out, 0x89); // event 9: buffer overflow, 8-bit delta 0
    // A zero delta leaves ticks_ alone, so the next record still covers the whole gap.
    out.push_back(0);
    Begin(out, 0x80); // an ignored record, so that the report is complete
}

void IdleMeridianB2Stream::AppendSameHostController(std::vector<std::uint8_t>& out) {
    Begin(out, 0x8A); // event 10
    out.push_back(0);
    Begin(out, 0x80);
}

} // namespace sim
