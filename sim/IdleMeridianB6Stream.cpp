/*
 * Writes an idle 60 MHz bus as little-endian 32-bit words, where a marker word opens each record.
 * Produce emits a wrap record per 65536 ticks, and the Append methods date their records with the
 * low 16 bits of the counter rather than a delta. Record is the common writer and keeps
 * previousTail_, because the byte count of a record's last word travels in the header of the
 * record after it.
 */
#include "sim/IdleMeridianB6Stream.h"

#include "usbdk/UsbCrc.h"

namespace sim {

namespace {

constexpr double kTicksPerSecond = 60e6;
constexpr std::uint32_t kMarker = 0xEC5810CE;

void PutWord(std::vector<std::uint8_t>& out, std::uint32_t w) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
    }
}

// A data word equal to the marker is written twice, so that a reader does not take it for a new
// record.
void PutDataWord(std::vector<std::uint8_t>& out, std::uint32_t w) {
    PutWord(out, w);
    if (w == kMarker) {
        PutWord(out, w);
    }
}

} // namespace

void IdleMeridianB6Stream::Restart() {
    tickBase_ = 0;
    previousTail_ = 0;
    now_ = 0.0;
}

void IdleMeridianB6Stream::Record(std::uint32_t type, std::uint32_t flags, std::uint32_t tickLow,
                                  const std::uint8_t* data, std::size_t length,
                                  std::vector<std::uint8_t>& out) {
    PutWord(out, kMarker);
    // Type sits in the low bits, the previous tail in bits 6-7, flags from bit 8 and ticks from
    // bit 16. A packet at tick 120000, right after one wrap record, gives 0xD4C00108.
    PutDataWord(out, type | ((previousTail_ % 4) << 6) | (flags << 8) | (tickLow << 16));
    for (std::size_t i = 0; i < length; i += 4) {
        std::uint32_t w = 0;
        for (std::size_t k = 0; k < 4 && i + k < length; ++k) {
            w |= static_cast<std::uint32_t>(data[i + k]) << (8 * k);
        }
        PutDataWord(out, w);
    }
    // Seven bytes take two words and leave a tail of 3. A full last word leaves 4, which the
    // header's modulo turns into 0, the same as for no data.
    previousTail_ = length == 0 ? 0 : static_cast<std::uint32_t>((length - 1) % 4 + 1);
}

void IdleMeridianB6Stream::Produce(double seconds, std::vector<std::uint8_t>& out) {
    if (seconds <= now_) {
        return;
    }
    now_ = seconds;
    const auto target = static_cast<std::uint64_t>(seconds * kTicksPerSecond);
    while (tickBase_ + 65536 <= target) {
        Record(0, 0, 0, nullptr, 0, out); // time wrap
        tickBase_ += 65536;
    }
}

void IdleMeridianB6Stream::AppendDataPacket(const std::uint8_t* payload, std::size_t length,
                                            std::vector<std::uint8_t>& out) {
    const auto target = static_cast<std::uint64_t>(now_ * kTicksPerSecond);
    std::vector<std::uint8_t> packet;
    packet.reserve(length + 3);
    packet.push_back(0xC3); // DATA0
    packet.insert(packet.end(), payload, payload + length);
    const auto crc = usbdk::Crc16(payload, static_cast<std::uint32_t>(length));
    packet.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    packet.push_back(static_cast<std::uint8_t>(crc >> 8));
    // Type 8: packet; flags bit 0: high speed.
    Record(8, 1, static_cast<std::uint32_t>((target - tickBase_) & 0xFFFF), packet.data(),
           packet.size(), out);
}

void IdleMeridianB6Stream::AppendOverflow(std::vector<std::uint8_t>& out) {
    const auto low = static_cast<std::uint32_t>(
        (static_cast<std::uint64_t>(now_ * kTicksPerSecond) - tickBase_) & 0xFFFF);
    Record(2, 0, low, nullptr, 0, out); // buffer overflow
    Record(3, 0, low, nullptr, 0, out); // an ignored record, so that the report is complete
}

} // namespace sim
