/*
 * Counts bus traffic as elements pass through: packets and their errors, transactions by kind and
 * outcome, and bus time by class and by endpoint. OnElement sorts elements by kind, sends the
 * three transaction kinds through Transaction and then hands the element to the next sink; packets
 * of every origin end up in CountPacket. The figures in live_ are relaxed atomics with one writer,
 * so a reader on another thread may see values from slightly different moments. BusSeconds and
 * Share are worked out from them on request.
 */
#include "tools/BusStatistics.h"

#include "tools/WireTime.h"
#include "usbdk/UsbElements.h"
#include "usbdk/UsbPid.h"
#include "usbdk/UsbTime.h"

namespace tools {

namespace {

// Covers missing and surplus bytes alike. CountPacket tests the whole mask at once, so a packet
// with several of these bits adds one length error.
constexpr usbdk::PacketCheck LengthBits =
    usbdk::CheckLength | usbdk::CheckTokenEndpointMissing | usbdk::CheckTokenCrcMissing |
    usbdk::CheckSplitHubMissing | usbdk::CheckSplitPortMissing | usbdk::CheckSplitLastByteMissing |
    usbdk::CheckExtendedFieldMissing | usbdk::CheckExtendedCrcMissing;

// A relaxed add by the one thread that writes the figure.
void Add(std::atomic<std::uint64_t>& figure, std::uint64_t amount) {
    // A separate load and store is enough with a single writer; with two, one could overwrite the
    // other's sum and lose counts.
    figure.store(figure.load(std::memory_order_relaxed) + amount, std::memory_order_relaxed);
}

std::uint8_t Pid(const usbdk::UsbPacket& packet) {
    // 0 is not a valid PID, as its halves are not complementary, so an absent token falls through
    // to NoToken in KindOf.
    return packet.IsPresent() ? packet.bytes[0] : 0;
}

TransactionKind KindOf(const usbdk::UsbPacket& token) {
    switch (Pid(token)) {
    case usbdk::Pid::In:
        return TransactionKind::In;
    case usbdk::Pid::Out:
        return TransactionKind::Out;
    case usbdk::Pid::Setup:
        return TransactionKind::Setup;
    case usbdk::Pid::Ping:
        return TransactionKind::Ping;
    case usbdk::Pid::Ext:
        return TransactionKind::Ext;
    default:
        return TransactionKind::NoToken;
    }
}

Outcome OutcomeOf(const usbdk::UsbPacket& handshake, bool hasData) {
    if (!handshake.IsPresent()) {
        // Silence counts as NoHandshake only after a data packet. Isochronous transfers, which
        // carry no handshake, are therefore counted there too.
        return hasData ? Outcome::NoHandshake : Outcome::None;
    }
    switch (handshake.bytes[0]) {
    case usbdk::Pid::Ack:
        return Outcome::Ack;
    case usbdk::Pid::Nak:
        return Outcome::Nak;
    case usbdk::Pid::Stall:
        return Outcome::Stall;
    case usbdk::Pid::Nyet:
        return Outcome::Nyet;
    default:
        return Outcome::Err;
    }
}

std::uint64_t Wire(const usbdk::UsbPacket& packet) {
    return packet.IsPresent() ? WireBitTimes(packet.bytes.Length(), packet.speed) : 0;
}

} // namespace

const char* KindName(TransactionKind kind) {
    static const char* const names[] = {"IN", "OUT", "SETUP", "PING", "EXT", "no token"};
    // Indexed by the enum value, so the order must match TransactionKind, and a new kind needs an
    // entry here.
    return names[static_cast<int>(kind)];
}

const char* OutcomeName(Outcome outcome) {
    static const char* const names[] = {"ACK", "NAK",          "STALL", "NYET",
                                        "ERR", "no handshake", "none"};
    return names[static_cast<int>(outcome)];
}

const char* OutcomeKey(Outcome outcome) {
    static const char* const keys[] = {"ack", "nak",          "stall", "nyet",
                                       "err", "no_handshake", "none"};
    return keys[static_cast<int>(outcome)];
}

void BusStatistics::Start() {
    started_.store(true, std::memory_order_relaxed);
}

void BusStatistics::OnElement(usbdk::UsbElement* element) {
    switch (element->GetKind()) {
    case usbdk::UsbElementKind::Packet: {
        const auto& packet = static_cast<usbdk::UsbPacketElement*>(element)->GetPacket();
        CountPacket(packet);
        // Depends on the element's kind alone, so the packet is counted here whatever Check() says
        // about it.
        ++invalidPackets_;
        break;
    }
    case usbdk::UsbElementKind::StartOfFrame: {
        const auto* sof = static_cast<usbdk::UsbStartOfFrameElement*>(element);
        CountPacket(sof->GetPacket());
        ++sofs_;
        sofSequenceErrors_ += sof->GetSequenceError() ? 1 : 0;
        // The first start of frame opens no period, so n of them add n - 1: nine at high speed
        // give 8 * 125 us = 1 ms.
        if (haveSof_) {
            const double period = sof->GetPacket().speed == usbdk::UsbSpeed::High ? 125e-6 : 1e-3;
            live_.sofSeconds.store(live_.sofSeconds.load(std::memory_order_relaxed) + period,
                                   std::memory_order_relaxed);
        }
        haveSof_ = true;
        break;
    }
    case usbdk::UsbElementKind::Transaction: {
        const auto* t = static_cast<usbdk::UsbTransactionElement*>(element);
        Transaction(nullptr, t->GetToken(), &t->GetData(), t->GetHandshake(), false);
        break;
    }
    case usbdk::UsbElementKind::SplitTransaction: {
        const auto* t = static_cast<usbdk::UsbSplitTransactionElement*>(element);
        Transaction(&t->GetSplit(), t->GetToken(), &t->GetData(), t->GetHandshake(), false);
        break;
    }
    case usbdk::UsbElementKind::ExtendedTransaction: {
        const auto* t = static_cast<usbdk::UsbExtendedTransactionElement*>(element);
        Transaction(nullptr, t->GetToken(), &t->GetExtendedToken(), t->GetHandshake(), true);
        break;
    }
    default: {
        const auto kind = static_cast<std::size_t>(element->GetKind());
        // A kind beyond the table is not counted, but is still passed on below.
        if (kind < events_.size()) {
            ++events_[kind];
        }
        break;
    }
    }
    if (next != nullptr) {
        next->OnElement(element);
    }
}

// Takes the parts of all three transaction kinds. split is null except for a split transaction.
// middle must not be null, though its packet may be absent; extended says that it is an extended
// token and not data.
void BusStatistics::Transaction(const usbdk::UsbPacket* split, const usbdk::UsbPacket& token,
                                const usbdk::UsbPacket* middle, const usbdk::UsbPacket& handshake,
                                bool extended) {
    const bool hasData = !extended && middle->IsPresent();
    const TransactionKind kind = KindOf(token);
    const Outcome outcome = OutcomeOf(handshake, hasData);
    ++byKind_[static_cast<int>(kind)][static_cast<int>(outcome)];
    Add(live_.transactions, 1);

    std::uint64_t bits = Wire(token) + Wire(*middle) + Wire(handshake);
    if (split != nullptr) {
        ++splits_;
        // CountPacket takes the first and last times from the order of its calls, so the split
        // packet comes before the token, data and handshake.
        CountPacket(*split);
        bits += Wire(*split);
    }
    CountPacket(token);
    CountPacket(*middle);
    CountPacket(handshake);

    // A NAK outranks the direction, so a refused IN goes under Nak. Whatever else is not an IN,
    // including PING and a missing token, goes under Out.
    const BusClass busClass = outcome == Outcome::Nak       ? BusClass::Nak
                              : kind == TransactionKind::In ? BusClass::In
                                                            : BusClass::Out;
    Add(live_.busBitTimes[static_cast<int>(busClass)], bits);

    // The length test also guards the reads of bytes 1 and 2 below. The totals above already
    // include this transaction, so the endpoint figures can add up to less than the bus figures.
    if (token.bytes.Length() < 3 || kind == TransactionKind::NoToken) {
        return; // no address and endpoint to count it under
    }
    const std::uint8_t address = token.bytes[1] & 0x7F;
    // The endpoint straddles two bytes, its lowest bit on top of byte 1. Bytes 09 B1 give address
    // 9 and endpoint 0 | (1 << 1) = 2.
    const std::uint8_t endpoint =
        static_cast<std::uint8_t>((token.bytes[1] >> 7) | ((token.bytes[2] & 0x07) << 1));
    const bool in = kind == TransactionKind::In;
    // Each address and endpoint has two slots, IN second: address 9 endpoint 2 IN is (9 * 16 + 2)
    // * 2 + 1 = 293. The highest index is 4095.
    EndpointFigures& figures = endpoints_[(address * 16u + endpoint) * 2u + (in ? 1u : 0u)];
    figures.address = address;
    figures.endpoint = endpoint;
    figures.in = in;
    ++figures.transactions;
    // PID and CRC16 take three bytes. Without this test a shorter data packet would make the
    // unsigned subtraction wrap.
    if (hasData && middle->bytes.Length() >= 3) {
        figures.payloadBytes += middle->bytes.Length() - 3;
    }
    figures.naks += outcome == Outcome::Nak ? 1 : 0;
    figures.busBitTimes += bits;
}

void BusStatistics::CountPacket(const usbdk::UsbPacket& packet) {
    if (!packet.IsPresent()) {
        return;
    }
    Add(live_.packets, 1);
    // A packet without a time still counts, but its placeholder must not become an end of the
    // measured span.
    if (packet.time != usbdk::UnsetTime) {
        if (!haveTime_) {
            haveTime_ = true;
            live_.firstTime.store(packet.time, std::memory_order_relaxed);
        }
        live_.lastTime.store(packet.time, std::memory_order_relaxed);
    }
    const usbdk::PacketCheck check = packet.Check();
    if (check == 0) {
        return;
    }
    // One packet can raise several totals: mask 0x0006 adds both a CRC error and a length error.
    crcErrors_ += (check & usbdk::CheckCrcMismatch) != 0 ? 1 : 0;
    lengthErrors_ += (check & LengthBits) != 0 ? 1 : 0;
    pidErrors_ += (check & usbdk::CheckInvalidCategory) != 0 ? 1 : 0;
}

double BusStatistics::BusSeconds() const {
    const double span = live_.lastTime.load(std::memory_order_relaxed) -
                        live_.firstTime.load(std::memory_order_relaxed);
    const double frames = live_.sofSeconds.load(std::memory_order_relaxed);
    // Elapsed time is measured twice, by packet stamps and by frame periods, and the longer one
    // wins. Eight high-speed periods give 1 ms even if the stamps span less.
    const double longer = span > frames ? span : frames;
    return longer > 0 ? longer : 0.0;
}

double BusStatistics::Share(std::uint64_t bitTimes) const {
    const double seconds = BusSeconds();
    if (seconds <= 0) {
        return 0.0;
    }
    // Turns bit times into seconds at the high-speed rate, then into a fraction of the elapsed
    // time, cut off at 1. The test above keeps the divisor from being 0.
    const double share = static_cast<double>(bitTimes) / HighSpeedBitsPerSecond / seconds;
    return share < 1.0 ? share : 1.0;
}

std::uint64_t BusStatistics::Events(std::int32_t kind) const {
    // Kinds out of range read as 0. OnElement keeps packets, starts of frame and transactions in
    // other counters, so they are not added to this table.
    return kind >= 0 && static_cast<std::size_t>(kind) < events_.size() ? events_[kind] : 0;
}

std::vector<EndpointFigures> BusStatistics::Endpoints() const {
    std::vector<EndpointFigures> used;
    // Walking the table in index order sorts the result by address, then endpoint, with OUT before
    // IN. Unused slots are skipped, as their address and endpoint are filled in only when a
    // transaction arrives.
    for (const EndpointFigures& figures : endpoints_) {
        if (figures.transactions != 0) {
            used.push_back(figures);
        }
    }
    return used;
}

} // namespace tools
