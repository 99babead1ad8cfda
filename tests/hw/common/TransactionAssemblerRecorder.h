#pragma once

// Test helpers for TransactionAssembler: raw packet builders, a sink that keeps every element it
// receives together with a text of what it held on arrival, and that text format:
//   T(IN DATA1 ACK)        transaction: token, data, handshake ("-" when absent)
//   S(SPLIT IN - NYET)     split transaction: split, token, data, handshake
//   X(EXT x:C3 ACK)        extended-token transaction ("x:" marks the extended flag)
//   F2047:254!             SOF of frame 2047, microframe 254, "!" when sequenceError is set
//   P(00)                  a packet delivered on its own
// A packet sent at speed 1 (low speed behind a PRE) carries "/pre".

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "usbdk/IUsbElementSink.h"
#include "usbdk/UsbElements.h"
#include "usbdk/UsbPacket.h"
#include "usbdk/UsbPid.h"
#include "usbdk/UsbSpeed.h"

namespace assembler_test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes Sof(std::uint16_t frame) {
    return {usbdk::Pid::Sof, static_cast<std::uint8_t>(frame & 0xFF),
            static_cast<std::uint8_t>((frame >> 8) & 0x07)};
}
inline Bytes Token(std::uint8_t pid) {
    return {pid, 0x05, 0x08};
}
inline Bytes Data(std::uint8_t pid, std::uint32_t payload = 0) {
    Bytes bytes(payload + 3, 0x5A);
    bytes[0] = pid;
    return bytes;
}
inline Bytes Handshake(std::uint8_t pid) {
    return {pid};
}
inline Bytes Split() {
    return {usbdk::Pid::Split, 0x01, 0x02, 0x03};
}

inline std::string PidName(const usbdk::UsbPacket& packet) {
    namespace Pid = usbdk::Pid;
    if (!packet.IsPresent()) {
        return "-";
    }
    const std::uint8_t pid = packet.bytes[0];
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02X", pid);
    if (packet.extended) {
        return std::string("x:") + hex;
    }
    std::string name;
    switch (pid) {
    case Pid::Out:
        name = "OUT";
        break;
    case Pid::In:
        name = "IN";
        break;
    case Pid::Setup:
        name = "SETUP";
        break;
    case Pid::Ping:
        name = "PING";
        break;
    case Pid::Ext:
        name = "EXT";
        break;
    case Pid::Sof:
        name = "SOF";
        break;
    case Pid::Data0:
        name = "DATA0";
        break;
    case Pid::Data1:
        name = "DATA1";
        break;
    case Pid::Data2:
        name = "DATA2";
        break;
    case Pid::MData:
        name = "MDATA";
        break;
    case Pid::Ack:
        name = "ACK";
        break;
    case Pid::Nak:
        name = "NAK";
        break;
    case Pid::Stall:
        name = "STALL";
        break;
    case Pid::Nyet:
        name = "NYET";
        break;
    case Pid::Err:
        name = "ERR";
        break;
    case Pid::Split:
        name = "SPLIT";
        break;
    default:
        name = hex;
        break;
    }
    if (packet.speed == usbdk::UsbSpeed::LowPre) {
        name += "/pre";
    }
    return name;
}

inline std::string Describe(const usbdk::UsbElement& element) {
    using namespace usbdk;
    switch (element.GetKind()) {
    case UsbElementKind::Packet:
        return "P(" + PidName(static_cast<const UsbPacketElement&>(element).packet) + ")";
    case UsbElementKind::StartOfFrame: {
        const auto& sof = static_cast<const UsbStartOfFrameElement&>(element);
        return "F" + std::to_string(sof.packet.FrameNumber()) + ":" +
               std::to_string(sof.microframe) + (sof.sequenceError ? "!" : "");
    }
    case UsbElementKind::Transaction: {
        const auto& t = static_cast<const UsbTransactionElement&>(element);
        return "T(" + PidName(t.token) + " " + PidName(t.data) + " " + PidName(t.handshake) + ")";
    }
    case UsbElementKind::SplitTransaction: {
        const auto& s = static_cast<const UsbSplitTransactionElement&>(element);
        return "S(" + PidName(s.split) + " " + PidName(s.token) + " " + PidName(s.data) + " " +
               PidName(s.handshake) + ")";
    }
    case UsbElementKind::ExtendedTransaction: {
        const auto& x = static_cast<const UsbExtendedTransactionElement&>(element);
        return "X(" + PidName(x.token) + " " + PidName(x.extendedToken) + " " +
               PidName(x.handshake) + ")";
    }
    default:
        return "kind " + std::to_string(static_cast<int>(element.GetKind()));
    }
}

// Keeps a reference on every element it receives, with its text on arrival and a tag that the
// test sets to say which input was being fed when the element arrived.
class Recorder : public usbdk::IUsbElementSink {
public:
    struct Entry {
        usbdk::UsbElement* element;
        std::string onArrival;
        std::string tag;
    };

    ~Recorder() override {
        for (Entry& entry : entries) {
            entry.element->Release();
        }
    }

    void Start() override {}
    void OnElement(usbdk::UsbElement* element) override {
        element->AddRef();
        entries.push_back({element, Describe(*element), tag});
    }
    void Stop() override {}

    // Texts on arrival, each prefixed with its tag and ':' when the tag is not empty.
    std::vector<std::string> Arrivals() const {
        std::vector<std::string> texts;
        for (const Entry& entry : entries) {
            texts.push_back(entry.tag.empty() ? entry.onArrival
                                              : entry.tag + ":" + entry.onArrival);
        }
        return texts;
    }
    // Texts of the elements as they are now.
    std::vector<std::string> Now() const {
        std::vector<std::string> texts;
        for (const Entry& entry : entries) {
            texts.push_back(Describe(*entry.element));
        }
        return texts;
    }

    std::string tag;
    std::vector<Entry> entries;
};

} // namespace assembler_test
