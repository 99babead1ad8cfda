#pragma once

// ElementDigest: a sink that writes down every element it receives, field by field, as one line
// of text (times in hexadecimal floating point, so equal lines mean equal doubles). Two runs of
// a capture path that must give the same result give the same lines. It keeps some elements for
// a while before releasing them, as a sink that holds references would, so that elements are
// not always released in the order they were made.

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "tests/hw/common/DecoderTestSupport.h"
#include "usbdk/IUsbElementSink.h"
#include "usbdk/UsbElements.h"

namespace simtest {

class ElementDigest : public usbdk::IUsbElementSink {
public:
    ~ElementDigest() override { ReleaseHeld(0); }
    void Start() override {}
    void Stop() override { ReleaseHeld(0); }
    void OnElement(usbdk::UsbElement* element) override {
        lines.push_back(Describe(*element));
        if (lines.size() % 5 == 0) {
            element->AddRef();
            held_.push_back(element);
        }
        ReleaseHeld(3);
    }

    std::vector<std::string> lines;

private:
    void ReleaseHeld(std::size_t keep) {
        while (held_.size() > keep) {
            held_.front()->Release();
            held_.pop_front();
        }
    }

    static void Append(std::string& line, const char* format, double value) {
        char text[64];
        std::snprintf(text, sizeof text, format, value);
        line += text;
    }

    static std::string Describe(const usbdk::UsbElement& element) {
        using namespace usbdk;
        std::string line = std::to_string(static_cast<int>(element.GetKind()));
        Append(line, " t=%a", element.GetTime());
        for (const UsbPacket* packet : decoder_test::PacketsOf(element)) {
            Append(line, " [%a", packet->time);
            line += " s" + std::to_string(static_cast<int>(packet->speed)) +
                    (packet->extended ? " x" : "");
            for (std::uint32_t i = 0; i < packet->bytes.Length(); ++i) {
                line += " " + std::to_string(packet->bytes[i]);
            }
            line += "]";
        }
        switch (element.GetKind()) {
        case UsbElementKind::StartOfFrame: {
            const auto& sof = static_cast<const UsbStartOfFrameElement&>(element);
            line +=
                " m" + std::to_string(sof.microframe) + " e" + std::to_string(sof.sequenceError);
            break;
        }
        case UsbElementKind::Reset:
            Append(line, " d=%a", static_cast<const UsbResetElement&>(element).duration);
            break;
        case UsbElementKind::Suspend:
            Append(line, " d=%a", static_cast<const UsbSuspendElement&>(element).duration);
            break;
        case UsbElementKind::Power:
            line += " p" + std::to_string(static_cast<const UsbPowerElement&>(element).state);
            break;
        case UsbElementKind::HighSpeedHandshake:
            line += " r" + std::to_string(
                               static_cast<const UsbHighSpeedHandshakeElement&>(element).result);
            break;
        default:
            break;
        }
        return line;
    }

    std::deque<usbdk::UsbElement*> held_;
};

} // namespace simtest
