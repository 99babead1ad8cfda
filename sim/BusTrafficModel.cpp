/*
 * Builds a timeline of simulated USB traffic by appending BusItems stamped with a running clock,
 * now_. Packet appends an item and moves the clock by the packet's time on the wire, while Event
 * leaves the clock alone. The transaction methods chain host packets, device packets and random
 * gaps in the order they occur on a bus. Gaps and payloads draw from one seeded generator, so
 * adding, removing or reordering a draw changes the draws after it for the same seed.
 */
#include "sim/BusTrafficModel.h"

#include <algorithm>

#include "usbdk/UsbPacketCodec.h"

namespace {

// Low-speed traffic behind a PRE has the bit rate of plain low speed, so timing treats both alike.
usbdk::UsbSpeed WireSpeed(usbdk::UsbSpeed speed) {
    return speed == usbdk::UsbSpeed::LowPre ? usbdk::UsbSpeed::Low : speed;
}

// Returned as a double because the values are not whole: about 666,666.67 ps at low speed,
// 83,333.33 at full and 2,083.33 at high. BitTimes does the rounding.
double PicosecondsPerBit(usbdk::UsbSpeed speed) {
    switch (WireSpeed(speed)) {
    case usbdk::UsbSpeed::Low:
        return 1e12 / 1.5e6;
    case usbdk::UsbSpeed::High:
        return 1e12 / 480e6;
    default:
        return 1e12 / 12e6;
    }
}

// Bit stuffing of one byte (least significant bit first) after a run of `ones` one bits:
// how many zeros it inserts and how long the run of ones is after it.
struct StuffStep {
    std::uint8_t stuffed;
    std::uint8_t ones;
};

struct StuffStepTable {
    // The first index is the run of ones before the byte. It stops at 5 because a sixth one
    // inserts a zero and restarts the run.
    StuffStep steps[6][256];
};

// Works through each pair of starting run and byte value bit by bit. With a run of 1 and the byte
// 0xFF, the fifth bit completes six ones, a zero is stuffed and three ones remain: {1, 3}. With a
// run of 5 the same byte needs two zeros and leaves {2, 1}.
constexpr StuffStepTable MakeStuffTable() {
    StuffStepTable table{};
    for (int start = 0; start < 6; ++start) {
        for (int value = 0; value < 256; ++value) {
            int ones = start;
            int stuffed = 0;
            for (int bit = 0; bit < 8; ++bit) {
                if (((value >> bit) & 1) != 0) {
                    if (++ones == 6) {
                        ++stuffed;
                        ones = 0;
                    }
                } else {
                    ones = 0;
                }
            }
            table.steps[start][value] = {static_cast<std::uint8_t>(stuffed),
                                         static_cast<std::uint8_t>(ones)};
        }
    }
    return table;
}

constexpr StuffStepTable StuffTable = MakeStuffTable();

} // namespace

BusTrafficModel::BusTrafficModel(std::uint64_t seed, BusTimeline& out) : out_(out), random_(seed) {}

// A time earlier than now_ is ignored, so the clock cannot run backwards and items stay in time
// order.
void BusTrafficModel::AdvanceTo(BusTime t) {
    now_ = std::max(now_, t);
}

void BusTrafficModel::IdleBits(usbdk::UsbSpeed speed, int minBits, int maxBits) {
    Wait(BitTimes(speed, Uniform(minBits, maxBits)));
}

// Both ends are included, and low must not exceed high. How the distribution uses the generator is
// up to the standard library, so one seed can give different values with another library.
int BusTrafficModel::Uniform(int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random_);
}

bool BusTrafficModel::Chance(double probability) {
    return std::bernoulli_distribution(probability)(random_);
}

std::vector<std::uint8_t> BusTrafficModel::RandomPayload(std::uint32_t length) {
    std::vector<std::uint8_t> payload(length);
    // Eight bytes per draw, lowest byte first: high-speed scenarios need tens of megabytes per
    // bus second.
    std::uint32_t i = 0;
    for (; i + 8 <= length; i += 8) {
        const std::uint64_t bits = random_();
        for (std::uint32_t k = 0; k < 8; ++k) {
            payload[i + k] = static_cast<std::uint8_t>(bits >> (8 * k));
        }
    }
    // The tail takes one more draw: 13 bytes use one full draw and five bytes of a second. A
    // length divisible by eight skips this, and a length of 0 draws nothing.
    if (i < length) {
        std::uint64_t bits = random_();
        for (; i < length; ++i, bits >>= 8) {
            payload[i] = static_cast<std::uint8_t>(bits);
        }
    }
    return payload;
}

BusTime BusTrafficModel::BitTimes(usbdk::UsbSpeed speed, double bits) {
    // Adding 0.5 makes the truncating cast round to the nearest picosecond. Rounding once over the
    // whole span avoids a growing error: three low-speed bits give 2,000,000 ps, where three
    // rounded bits would give 2,000,001.
    return BusTime(static_cast<std::int64_t>(bits * PicosecondsPerBit(speed) + 0.5));
}

// Adds up SYNC, eight bits per byte, stuffed zeros and end-of-packet, then converts the sum to
// time. One byte without stuffing takes 8 + 8 + 3 = 19 bits at full speed, 1,583,333 ps, and 32 +
// 8 + 8 = 48 bits at high speed, 100,000 ps.
BusTime BusTrafficModel::WireTime(usbdk::UsbSpeed speed, const std::uint8_t* bytes,
                                  std::uint32_t length) {
    const bool high = WireSpeed(speed) == usbdk::UsbSpeed::High;
    // Bit stuffing inserts a zero after six ones in a row; SYNC ends with a one. One table
    // step per byte, since high-speed scenarios push tens of megabytes per bus second.
    std::uint8_t ones = 1;
    std::uint32_t stuffed = 0;
    for (std::uint32_t i = 0; i < length; ++i) {
        const StuffStep step = StuffTable.steps[ones][bytes[i]];
        stuffed += step.stuffed;
        ones = step.ones;
    }
    const double sync = high ? 32 : 8;
    const double eop = high ? 8 : 3;
    return BitTimes(speed, sync + 8.0 * length + stuffed + eop);
}

void BusTrafficModel::Packet(usbdk::UsbSpeed speed, usbdk::PacketBytes bytes) {
    BusItem item;
    item.time = now_;
    item.kind = BusItemKind::Packet;
    item.speed = speed;
    // Measured before the bytes are moved into the item. The item carries the packet's start time,
    // and the clock moves to its end only afterwards.
    const BusTime wire = WireTime(speed, bytes.Data(), bytes.Length());
    item.bytes = std::move(bytes);
    out_.push_back(std::move(item));
    now_ += wire;
}

void BusTrafficModel::Event(BusItemKind kind, std::uint8_t result) {
    BusItem item;
    item.time = now_;
    item.kind = kind;
    item.result = result;
    out_.push_back(std::move(item));
}

// The gap between packets inside one transaction, counted in bits of the given speed. At high
// speed the upper limit of 120 bits is 250 ns.
void BusTrafficModel::Turnaround(usbdk::UsbSpeed speed) {
    if (WireSpeed(speed) == usbdk::UsbSpeed::High) {
        IdleBits(speed, 16, 120);
    } else {
        IdleBits(speed, 2, 6);
    }
}

// The longer gap after a transaction. Methods that emit a complete transaction end with it, so
// callers can chain them without adding idle time.
void BusTrafficModel::InterTransaction(usbdk::UsbSpeed speed) {
    if (WireSpeed(speed) == usbdk::UsbSpeed::High) {
        IdleBits(speed, 40, 400);
    } else {
        IdleBits(speed, 4, 40);
    }
}

// The preamble is repeated before each host packet, not once per transaction. Device packets go
// without one, as USB uses it only downstream.
void BusTrafficModel::HostPacket(const Target& target, usbdk::PacketBytes bytes) {
    if (target.pre) {
        // PRE at full speed, then the hub's setup time of four full-speed bit times.
        Packet(usbdk::UsbSpeed::Full, usbdk::MakeHandshakePacket(usbdk::Pid::Pre));
        IdleBits(usbdk::UsbSpeed::Full, 4, 6);
    }
    Packet(target.speed, std::move(bytes));
}

void BusTrafficModel::DevicePacket(const Target& target, usbdk::PacketBytes bytes) {
    Packet(target.speed, std::move(bytes));
}

void BusTrafficModel::Sof(usbdk::UsbSpeed speed, std::uint16_t frameNumber) {
    // Frame numbers have 11 bits, so 2048 wraps to 0.
    Packet(speed, usbdk::MakeSofPacket(frameNumber & 0x7FF));
    InterTransaction(speed);
}

// The array reference makes the compiler insist on exactly eight request bytes, and the data
// packet is always DATA0. Without an acknowledgement the turnaround gap still passes before the
// closing one.
void BusTrafficModel::Setup(const Target& target, const std::uint8_t (&request)[8],
                            bool acknowledged) {
    HostPacket(target, usbdk::MakeTokenPacket(usbdk::Pid::Setup, target.address, target.endpoint));
    Turnaround(target.speed);
    HostPacket(target, usbdk::MakeDataPacket(usbdk::Pid::Data0, request, 8));
    Turnaround(target.speed);
    if (acknowledged) {
        DevicePacket(target, usbdk::MakeHandshakePacket(usbdk::Pid::Ack));
    }
    InterTransaction(target.speed);
}

// Sends the token, then lets answer choose what follows. The values dataPid and payload are used
// only for Data and Isochronous; only Data is acknowledged by the host, since isochronous
// transfers have no handshake.
void BusTrafficModel::In(const Target& target, InAnswer answer, std::uint8_t dataPid,
                         const std::vector<std::uint8_t>& payload) {
    HostPacket(target, usbdk::MakeTokenPacket(usbdk::Pid::In, target.address, target.endpoint));
    Turnaround(target.speed);
    switch (answer) {
    case InAnswer::Data:
        DevicePacket(target, usbdk::MakeDataPacket(dataPid, payload.data(),
                                                   static_cast<std::uint32_t>(payload.size())));
        Turnaround(target.speed);
        HostPacket(target, usbdk::MakeHandshakePacket(usbdk::Pid::Ack));
        break;
    case InAnswer::Isochronous:
        DevicePacket(target, usbdk::MakeDataPacket(dataPid, payload.data(),
                                                   static_cast<std::uint32_t>(payload.size())));
        break;
    case InAnswer::Nak:
        DevicePacket(target, usbdk::MakeHandshakePacket(usbdk::Pid::Nak));
        break;
    case InAnswer::Stall:
        DevicePacket(target, usbdk::MakeHandshakePacket(usbdk::Pid::Stall));
        break;
    case InAnswer::Nyet:
        DevicePacket(target, usbdk::MakeHandshakePacket(usbdk::Pid::Nyet));
        break;
    case InAnswer::Error:
        DevicePacket(target, usbdk::MakeHandshakePacket(usbdk::Pid::Err));
        break;
    case InAnswer::Timeout:
        // No answer: the host waits out its time-out before the next transaction.
        IdleBits(target.speed, 16, 18);
        break;
    }
    InterTransaction(target.speed);
}

void BusTrafficModel::Out(const Target& target, std::uint8_t dataPid,
                          const std::vector<std::uint8_t>& payload, std::uint8_t handshake) {
    HostPacket(target, usbdk::MakeTokenPacket(usbdk::Pid::Out, target.address, target.endpoint));
    Turnaround(target.speed);
    HostPacket(target, usbdk::MakeDataPacket(dataPid, payload.data(),
                                             static_cast<std::uint32_t>(payload.size())));
    // A handshake of 0 means that the device does not answer; the turnaround before the answer is
    // then left out too.
    if (handshake != 0) {
        Turnaround(target.speed);
        DevicePacket(target, usbdk::MakeHandshakePacket(handshake));
    }
    InterTransaction(target.speed);
}

void BusTrafficModel::Ping(const Target& target, std::uint8_t handshake) {
    HostPacket(target, usbdk::MakeTokenPacket(usbdk::Pid::Ping, target.address, target.endpoint));
    Turnaround(target.speed);
    DevicePacket(target, usbdk::MakeHandshakePacket(handshake));
    InterTransaction(target.speed);
}

// The low seven attribute bits travel in the address field and the next four in the endpoint
// field; higher bits are dropped. 0x123 gives address 0x23 and endpoint 2.
void BusTrafficModel::Extended(const Target& target, std::uint8_t subPid, std::uint16_t attributes,
                               std::uint8_t handshake) {
    HostPacket(target, usbdk::MakeTokenPacket(usbdk::Pid::Ext, target.address, target.endpoint));
    IdleBits(target.speed, 4, 8);
    // The extended token has the token layout: 11 attribute bits and their CRC5.
    HostPacket(target, usbdk::MakeTokenPacket(subPid, static_cast<std::uint8_t>(attributes & 0x7F),
                                              static_cast<std::uint8_t>((attributes >> 7) & 0x0F)));
    Turnaround(target.speed);
    DevicePacket(target, usbdk::MakeHandshakePacket(handshake));
    InterTransaction(target.speed);
}

// Leaves the transaction open: it ends with a turnaround, so the caller supplies the next packet,
// for instance through Handshake, which adds the closing gap.
void BusTrafficModel::Token(const Target& target, std::uint8_t pid) {
    HostPacket(target, usbdk::MakeTokenPacket(pid, target.address, target.endpoint));
    Turnaround(target.speed);
}

void BusTrafficModel::Handshake(const Target& target, std::uint8_t pid, bool fromHost) {
    if (fromHost) {
        HostPacket(target, usbdk::MakeHandshakePacket(pid));
    } else {
        DevicePacket(target, usbdk::MakeHandshakePacket(pid));
    }
    InterTransaction(target.speed);
}

// Split tokens go out at high speed whatever the speed of the device behind the hub. The
// turnaround leaves room for the token that follows.
void BusTrafficModel::SplitToken(const SplitFields& fields) {
    Packet(usbdk::UsbSpeed::High, MakeSplitPacket(fields));
    Turnaround(usbdk::UsbSpeed::High);
}

usbdk::PacketBytes BusTrafficModel::MakeSplitPacket(const SplitFields& fields) {
    // Field bits, least significant first: hub address (7), SC (1), port (7), S (1), E (1),
    // ET (2).
    std::uint32_t bits = (fields.hubAddress & 0x7F) | (fields.complete ? 1u << 7 : 0) |
                         ((fields.port & 0x7Fu) << 8) | (fields.s ? 1u << 15 : 0) |
                         (fields.e ? 1u << 16 : 0) | ((fields.endpointType & 3u) << 17);
    // The 19 field bits fill two bytes and the low three bits of the last. Hub 5, complete, port 2
    // and endpoint type 3 with s and e clear make 0x60285, stored as 85 02 06 before the CRC.
    std::uint8_t bytes[4] = {usbdk::Pid::Split, static_cast<std::uint8_t>(bits),
                             static_cast<std::uint8_t>(bits >> 8),
                             static_cast<std::uint8_t>((bits >> 16) & 0x07)};
    // The CRC covers the 19 field bits and fills the five bits above them. It is computed while
    // those bits are still zero, before the result is written back.
    bytes[3] = static_cast<std::uint8_t>(bytes[3] | (usbdk::Crc5(bytes + 1, 19) << 3));
    return usbdk::PacketBytes(bytes, 4);
}
