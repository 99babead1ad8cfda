#pragma once

// Writes timed packets and bus events into a BusTimeline the way they occur on a USB link: the
// wire time of every packet at its speed (SYNC, bit stuffing, EOP), turnaround and idle gaps,
// PRE prefixes for low-speed devices behind a full-speed hub port, split tokens for devices
// behind a high-speed hub, with correct PIDs and CRCs from the packet codec. Random choices
// (gaps, payloads) come from one seeded generator, so a seed always gives the same timeline.
// Used by TrafficScenario; tests use it to write small timelines by hand.

#include <cstdint>
#include <random>
#include <vector>

#include "sim/BusItem.h"

class BusTrafficModel {
public:
    // The device a transaction talks to.
    struct Target {
        usbdk::UsbSpeed speed = usbdk::UsbSpeed::Full; // speed of its packets on the wire
        std::uint8_t address = 0;
        std::uint8_t endpoint = 0;
        bool pre = false; // low-speed device behind a full-speed hub: host packets need PRE
    };

    // Fields of a split token (a transaction for a full- or low-speed device behind a
    // high-speed hub).
    struct SplitFields {
        std::uint8_t hubAddress = 0;
        std::uint8_t port = 0;
        bool complete = false;         // CSPLIT; otherwise SSPLIT
        bool s = false;                // low speed (interrupt/control) or the isochronous start bit
        bool e = false;                // isochronous end bit (also the U bit of a complete split)
        std::uint8_t endpointType = 0; // 0 control, 1 isochronous, 2 bulk, 3 interrupt
    };

    // How the device answers an IN token.
    enum class InAnswer : std::uint8_t { Data, Nak, Stall, Nyet, Isochronous, Error, Timeout };

    BusTrafficModel(std::uint64_t seed, BusTimeline& out);

    BusTime Now() const { return now_; }
    // Moves the time cursor; never backwards.
    void AdvanceTo(BusTime t);
    void Wait(BusTime duration) { AdvanceTo(now_ + duration); }
    // Idle for a random number of bit times at speed.
    void IdleBits(usbdk::UsbSpeed speed, int minBits, int maxBits);

    std::mt19937_64& Random() { return random_; }
    int Uniform(int low, int high); // inclusive
    bool Chance(double probability);
    std::vector<std::uint8_t> RandomPayload(std::uint32_t length);

    // One packet at Now(); Now() moves to its end.
    void Packet(usbdk::UsbSpeed speed, usbdk::PacketBytes bytes);
    // A bus event at Now().
    void Event(BusItemKind kind, std::uint8_t result = 0);

    // Transactions start at Now() and end after their last packet and an inter-packet gap.
    void Sof(usbdk::UsbSpeed speed, std::uint16_t frameNumber);
    void Setup(const Target& target, const std::uint8_t (&request)[8], bool acknowledged = true);
    void In(const Target& target, InAnswer answer, std::uint8_t dataPid,
            const std::vector<std::uint8_t>& payload);
    // handshake 0: isochronous, no handshake.
    void Out(const Target& target, std::uint8_t dataPid, const std::vector<std::uint8_t>& payload,
             std::uint8_t handshake);
    void Ping(const Target& target, std::uint8_t handshake);
    // EXT token, the extended token (sub-PID and 11 attribute bits), then the handshake.
    void Extended(const Target& target, std::uint8_t subPid, std::uint16_t attributes,
                  std::uint8_t handshake);
    // A token alone, then the turnaround (the first half of a split or timed-out transaction).
    void Token(const Target& target, std::uint8_t pid);
    // A handshake from the device (fromHost false) or the host, then the inter-transaction gap.
    void Handshake(const Target& target, std::uint8_t pid, bool fromHost);
    // A split token at high speed; the transaction for the hub's port follows at high speed.
    void SplitToken(const SplitFields& fields);

    // Bytes of a split token (PID 0x78, the 19 field bits and their CRC5).
    static usbdk::PacketBytes MakeSplitPacket(const SplitFields& fields);
    // Wire time of a packet of these bytes at speed, SYNC to the end of EOP.
    static BusTime WireTime(usbdk::UsbSpeed speed, const std::uint8_t* bytes, std::uint32_t length);
    static BusTime BitTimes(usbdk::UsbSpeed speed, double bits);

private:
    void HostPacket(const Target& target, usbdk::PacketBytes bytes);
    void DevicePacket(const Target& target, usbdk::PacketBytes bytes);
    void Turnaround(usbdk::UsbSpeed speed);
    void InterTransaction(usbdk::UsbSpeed speed);

    BusTimeline& out_;
    BusTime now_{0};
    std::mt19937_64 random_;
};
