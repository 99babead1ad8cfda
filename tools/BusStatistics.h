#pragma once

// Counts what a recording or a capture file holds, as the elements pass: packets, transactions
// by kind and outcome, packet errors from the packets' Check bits, bus events, and per device
// and endpoint the transactions, payload bytes, NAKs and bus time. `lattice-capture stats` feeds
// it from a file through the transaction assembler; `record` puts it in the sink chain.
//
// Bus time: the wire time of every packet of a transaction (WireTime.h), summed per endpoint
// and per class as the frame view colours them: NAKed transactions, else IN, else OUT (OUT,
// SETUP, PING and the rest). A share is bus time divided by the bus's running time: the time
// from the first to the last packet, or the frames the SOFs count (1 ms at full speed, 125 us at
// high speed, from the first SOF to the last) when that is longer. The SOFs tell the time where
// the packets' times cannot: the demonstration analyzer counts time from each frame's start,
// and coarse file timestamps put many packets at one instant.
//
// Threads: OnElement on the recording thread; the totals in Live may be read from any thread at
// any time (each is an atomic written by that thread alone); everything else only after Stop.

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "usbdk/ChainableUsbElementSink.h"
#include "usbdk/UsbPacket.h"

namespace tools {

enum class TransactionKind : std::uint8_t { In, Out, Setup, Ping, Ext, NoToken, Count };
enum class Outcome : std::uint8_t {
    Ack,
    Nak,
    Stall,
    Nyet,
    Err,
    NoHandshake, // data but no handshake: isochronous, a complete-split IN, or a lost handshake
    None,        // neither data nor handshake: no answer
    Count,
};
enum class BusClass : std::uint8_t { In, Out, Nak, Count };

const char* KindName(TransactionKind kind);
// Names in the text report, and keys in JSON.
const char* OutcomeName(Outcome outcome);
const char* OutcomeKey(Outcome outcome);

struct EndpointFigures {
    std::uint8_t address = 0;
    std::uint8_t endpoint = 0;
    bool in = false; // direction of its tokens: IN, or OUT/SETUP/PING
    std::uint64_t transactions = 0;
    std::uint64_t payloadBytes = 0; // data packets' bytes without PID and CRC16
    std::uint64_t naks = 0;
    std::uint64_t busBitTimes = 0;
};

class BusStatistics : public usbdk::ChainableUsbElementSink {
public:
    void Start() override;
    void OnElement(usbdk::UsbElement* element) override;
    void Stop() override {}

    // Figures that may be read while the recording runs.
    struct Live {
        std::atomic<std::uint64_t> packets{0};
        std::atomic<std::uint64_t> transactions{0};
        std::array<std::atomic<std::uint64_t>, static_cast<int>(BusClass::Count)> busBitTimes{};
        std::atomic<double> firstTime{0.0};
        std::atomic<double> lastTime{0.0};
        std::atomic<double> sofSeconds{0.0}; // frame periods from the first SOF to the last
    };
    const Live& LiveFigures() const { return live_; }
    bool Started() const { return started_.load(std::memory_order_relaxed); }

    // The bus's running time in seconds (above); 0 before two packets.
    double BusSeconds() const;
    // Bus time of a class (or of an endpoint's bit times) as a share of BusSeconds, 0 to 1.
    double Share(std::uint64_t bitTimes) const;

    std::uint64_t Transactions(TransactionKind kind, Outcome outcome) const {
        return byKind_[static_cast<int>(kind)][static_cast<int>(outcome)];
    }
    std::uint64_t SplitTransactions() const { return splits_; }
    std::uint64_t Sofs() const { return sofs_; }
    std::uint64_t SofSequenceErrors() const { return sofSequenceErrors_; }
    std::uint64_t InvalidPackets() const { return invalidPackets_; }
    std::uint64_t CrcErrors() const { return crcErrors_; }
    std::uint64_t LengthErrors() const { return lengthErrors_; }
    std::uint64_t PidErrors() const { return pidErrors_; }
    // Bus events by element kind: reset, suspend, keep-alive, power, chirp, SE1.
    std::uint64_t Events(std::int32_t kind) const;
    // The endpoints that saw a transaction, by address, endpoint, then direction.
    std::vector<EndpointFigures> Endpoints() const;

private:
    void Transaction(const usbdk::UsbPacket* split, const usbdk::UsbPacket& token,
                     const usbdk::UsbPacket* middle, const usbdk::UsbPacket& handshake,
                     bool extended);
    void CountPacket(const usbdk::UsbPacket& packet);

    Live live_;
    std::atomic<bool> started_{false};
    bool haveTime_ = false;
    bool haveSof_ = false;

    std::uint64_t byKind_[static_cast<int>(TransactionKind::Count)]
                         [static_cast<int>(Outcome::Count)] = {};
    std::uint64_t splits_ = 0;
    std::uint64_t sofs_ = 0;
    std::uint64_t sofSequenceErrors_ = 0;
    std::uint64_t invalidPackets_ = 0;
    std::uint64_t crcErrors_ = 0;
    std::uint64_t lengthErrors_ = 0;
    std::uint64_t pidErrors_ = 0;
    std::array<std::uint64_t, 11> events_{};
    // Indexed by address (7 bits), endpoint (4 bits) and direction: 4096 slots, no lookups.
    std::vector<EndpointFigures> endpoints_ = std::vector<EndpointFigures>(128 * 16 * 2);
};

} // namespace tools
