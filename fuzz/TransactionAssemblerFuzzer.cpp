// Arbitrary packet sequences through TransactionAssembler. Whatever the bytes, every packet must
// come out exactly once, unchanged and in bus order, except empty packets and full-speed PREs;
// the packet after a PRE must carry low speed behind a PRE.
//
// Input: records of one header byte and up to 63 packet bytes. Header 0xFF calls Flush;
// otherwise bits 2-7 are the packet length and bits 0-1 its speed (low, full, high, full).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "hw/common/TransactionAssembler.h"
#include "usbdk/IUsbElementSink.h"
#include "usbdk/UsbElements.h"
#include "usbdk/UsbPid.h"

using namespace usbdk;

namespace {

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

struct Input {
    const std::uint8_t* bytes;
    std::uint32_t length;
    UsbSpeed speed;
};

class CheckingSink : public IUsbElementSink {
public:
    explicit CheckingSink(const std::vector<Input>& inputs)
        : inputs_(inputs), wasDelivered_(inputs.size(), false) {}

    void Start() override {}
    void Stop() override {}
    void OnElement(UsbElement* element) override {
        switch (element->GetKind()) {
        case UsbElementKind::Packet:
            Take(static_cast<UsbPacketElement*>(element)->packet, false);
            break;
        case UsbElementKind::StartOfFrame: {
            auto* sof = static_cast<UsbStartOfFrameElement*>(element);
            Require(sof->microframe <= 7 || sof->microframe >= 253);
            Take(sof->packet, false);
            break;
        }
        case UsbElementKind::Transaction: {
            auto* t = static_cast<UsbTransactionElement*>(element);
            Require(!t->IsEmpty());
            Take(t->token, false);
            Take(t->data, false);
            Take(t->handshake, false);
            break;
        }
        case UsbElementKind::SplitTransaction: {
            auto* s = static_cast<UsbSplitTransactionElement*>(element);
            Take(s->split, false);
            Take(s->token, false);
            Take(s->data, false);
            Take(s->handshake, false);
            break;
        }
        case UsbElementKind::ExtendedTransaction: {
            auto* x = static_cast<UsbExtendedTransactionElement*>(element);
            Require(!x->IsEmpty());
            Take(x->token, false);
            Take(x->extendedToken, true);
            Take(x->handshake, false);
            break;
        }
        default:
            std::abort();
        }
    }

    // Checks what was never delivered: only empty packets and full-speed PREs.
    void CheckDropped() const {
        std::size_t delivered = 0;
        for (std::size_t i = 0; i < inputs_.size(); ++i) {
            if (delivered < delivered_.size() && delivered_[delivered] == i) {
                ++delivered;
                continue;
            }
            const Input& in = inputs_[i];
            Require(in.length == 0 ||
                    (in.bytes[0] == Pid::Pre && in.speed == UsbSpeed::Full && !AfterPre(i)));
        }
    }

private:
    // Whether the last non-empty input before i was a PRE that was dropped.
    bool AfterPre(std::size_t i) const {
        while (i-- > 0) {
            if (inputs_[i].length > 0) {
                return !WasDelivered(i);
            }
        }
        return false;
    }
    bool WasDelivered(std::size_t i) const { return wasDelivered_[i]; }

    void Take(const UsbPacket& packet, bool mayBeExtended) {
        if (!packet.IsPresent()) {
            return;
        }
        const auto index = static_cast<std::size_t>(packet.time);
        Require(index < inputs_.size() && static_cast<double>(index) == packet.time);
        Require(delivered_.empty() || delivered_.back() < index);
        const Input& in = inputs_[index];
        Require(packet.bytes.Length() == in.length);
        for (std::uint32_t b = 0; b < in.length; ++b) {
            Require(packet.bytes[b] == in.bytes[b]);
        }
        Require(!packet.extended || (mayBeExtended && in.bytes[0] == Pid::Data0));
        if (packet.speed == UsbSpeed::LowPre) {
            Require(AfterPre(index));
        } else {
            Require(packet.speed == in.speed && !AfterPre(index));
        }
        delivered_.push_back(index);
        wasDelivered_[index] = true;
    }

    const std::vector<Input>& inputs_;
    std::vector<std::size_t> delivered_;
    std::vector<bool> wasDelivered_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static constexpr UsbSpeed Speeds[] = {UsbSpeed::Low, UsbSpeed::Full, UsbSpeed::High,
                                          UsbSpeed::Full};
    // Parse first, so that the sink can look at every input; a Flush is an input of length 0
    // that is never delivered.
    std::vector<Input> inputs;
    std::vector<bool> flushes;
    for (std::size_t at = 0; at < size;) {
        const std::uint8_t header = data[at++];
        if (header == 0xFF) {
            inputs.push_back({data + at, 0, UsbSpeed::Full});
            flushes.push_back(true);
            continue;
        }
        std::size_t length = header >> 2;
        if (length > size - at) {
            length = size - at;
        }
        inputs.push_back({data + at, static_cast<std::uint32_t>(length), Speeds[header & 3]});
        flushes.push_back(false);
        at += length;
    }

    CheckingSink sink(inputs);
    TransactionAssembler assembler;
    assembler.BeginRecording(&sink);
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (flushes[i]) {
            assembler.Flush();
        } else {
            assembler.PutPacket(inputs[i].bytes, inputs[i].length, static_cast<double>(i),
                                inputs[i].speed);
        }
    }
    assembler.EndRecording();
    sink.CheckDropped();
    return 0;
}
