/*
 * Lets a test look at decoder output after the decoder has handed it over. The sink holds a
 * reference on each element it receives, and the packet helpers return pointers into those
 * elements, so such pointers are good only until the sink is cleared or destroyed. The status log
 * and the stop sender record the decoder's other two outlets in plain fields that a test reads
 * directly.
 */
#pragma once

// Helpers for the capture decoder tests: a sink that keeps every element, a status callback
// that logs its reports, a stop-capture request that counts its calls and can fail like the
// device channel, and short descriptions of packets and elements.

#include <cstdint>
#include <string>
#include <vector>

#include "hw/common/CPnpException.h"
#include "hw/common/StopCaptureSender.h"
#include "usbdk/IUsbElementSink.h"
#include "usbdk/StatusCallback.h"
#include "usbdk/UsbElements.h"

namespace decoder_test {

using Bytes = std::vector<std::uint8_t>;

class KeepingSink : public usbdk::IUsbElementSink {
public:
    ~KeepingSink() override { Clear(); }
    void Start() override {}
    void OnElement(usbdk::UsbElement* element) override {
        // Taken before the pointer is stored, so the element outlives the caller's own reference;
        // Clear gives back exactly this one.
        element->AddRef();
        elements.push_back(element);
    }
    void Stop() override {}
    void Clear() {
        for (auto* e : elements) {
            e->Release();
        }
        elements.clear();
    }
    // The cast is unchecked, so a test must make sure of the element's type first, for instance
    // with KindAt. An index past the end throws std::out_of_range.
    template <class T>
    T& At(std::size_t i) const {
        return *static_cast<T*>(elements.at(i));
    }
    usbdk::UsbElementKind KindAt(std::size_t i) const { return elements.at(i)->GetKind(); }

    std::vector<usbdk::UsbElement*> elements;
};

struct StatusLog {
    static void Callback(usbdk::AnalyzerStatus code, void* context, const wchar_t* detail) {
        auto* log = static_cast<StatusLog*>(context);
        log->codes.push_back(code);
        // Once a report carries a detail text this stays false, whatever follows; it is also true
        // when no report came at all.
        log->detailWasNull = log->detailWasNull && detail == nullptr;
    }
    std::vector<usbdk::AnalyzerStatus> codes;
    bool detailWasNull = true;
};

class CountingStopSender : public StopCaptureSender {
public:
    void SendStopCapture() override {
        // Counted before the throw, so a failed request shows up in calls too.
        ++calls;
        if (fail) {
            throw CPnpException(31, 0xC0000004);
        }
    }
    int calls = 0;
    bool fail = false;
};

// Copies the bytes, so the result stays valid after the packet is gone.
inline Bytes BytesOf(const usbdk::UsbPacket& packet) {
    return Bytes(packet.bytes.Data(), packet.bytes.Data() + packet.bytes.Length());
}

// The packets an element holds, in slot order, absent ones left out.
inline std::vector<const usbdk::UsbPacket*> PacketsOf(const usbdk::UsbElement& element) {
    std::vector<const usbdk::UsbPacket*> packets;
    auto add = [&](const usbdk::UsbPacket& p) {
        if (p.IsPresent()) {
            packets.push_back(&p);
        }
    };
    // A transaction with a token and a handshake but no data gives two pointers, token first.
    // Kinds not listed here give an empty list.
    switch (element.GetKind()) {
    case usbdk::UsbElementKind::Packet:
        add(static_cast<const usbdk::UsbPacketElement&>(element).packet);
        break;
    case usbdk::UsbElementKind::StartOfFrame:
        add(static_cast<const usbdk::UsbStartOfFrameElement&>(element).packet);
        break;
    case usbdk::UsbElementKind::Transaction: {
        const auto& t = static_cast<const usbdk::UsbTransactionElement&>(element);
        add(t.token);
        add(t.data);
        add(t.handshake);
        break;
    }
    case usbdk::UsbElementKind::SplitTransaction: {
        const auto& t = static_cast<const usbdk::UsbSplitTransactionElement&>(element);
        add(t.split);
        add(t.token);
        add(t.data);
        add(t.handshake);
        break;
    }
    case usbdk::UsbElementKind::ExtendedTransaction: {
        const auto& t = static_cast<const usbdk::UsbExtendedTransactionElement&>(element);
        add(t.token);
        add(t.extendedToken);
        add(t.handshake);
        break;
    }
    default:
        break;
    }
    return packets;
}

// Every packet the sink received, in order.
inline std::vector<const usbdk::UsbPacket*> AllPackets(const KeepingSink& sink) {
    std::vector<const usbdk::UsbPacket*> all;
    for (const auto* e : sink.elements) {
        for (const auto* p : PacketsOf(*e)) {
            all.push_back(p);
        }
    }
    return all;
}

} // namespace decoder_test
