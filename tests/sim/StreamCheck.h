#pragma once

// StreamCheck: runs captured bytes through the host's decoder of the family and says what
// came out, so that tests see the unit's stream the way the host reads it.

#include "hw/common/TransactionAssembler.h"
#include "hw/kestrel/KestrelA1StreamDecoder.h"
#include "hw/meridian/MeridianB2StreamDecoder.h"
#include "hw/meridian/MeridianB6StreamDecoder.h"
#include "sim/Family.h"
#include "usbdk/IUsbElementSink.h"

#include <cstdint>
#include <vector>

namespace simtest {

struct Decoded {
    unsigned elements = 0;
    bool ended = false; // a record ended the recording
    usbdk::AnalyzerStatus status = usbdk::AnalyzerStatus::NoError;
};

class CountingSink : public usbdk::IUsbElementSink {
public:
    void Start() override {}
    void OnElement(usbdk::UsbElement*) override { ++count; }
    void Stop() override {}
    unsigned count = 0;
};

inline void RecordStatus(usbdk::AnalyzerStatus code, void* context, const wchar_t*) {
    static_cast<Decoded*>(context)->status = code;
}

// Decodes `transfers` in order, one DecodeTransfer each, until a record ends the recording.
inline Decoded Decode(sim::Family family, const std::vector<std::vector<std::uint8_t>>& transfers) {
    Decoded result;
    CountingSink sink;
    TransactionAssembler assembler;
    assembler.BeginRecording(&sink);
    KestrelA1StreamDecoder a(assembler);
    MeridianB2StreamDecoder b(assembler);
    MeridianB6StreamDecoder c(assembler, &sink);
    a.PrepareRecording(&sink, RecordStatus, &result, nullptr);
    b.PrepareRecording(&sink, RecordStatus, &result, nullptr);
    for (const auto& t : transfers) {
        const auto count = static_cast<std::uint32_t>(t.size());
        bool goOn = true;
        switch (family) {
        case sim::Family::KestrelA1:
            goOn = a.DecodeTransfer(t.data(), count);
            break;
        case sim::Family::MeridianB2:
            goOn = b.DecodeTransfer(t.data(), count);
            break;
        case sim::Family::MeridianB6:
            goOn = c.DecodeTransfer(t.data(), count);
            if (!goOn) {
                result.status = c.Status();
            }
            break;
        }
        if (!goOn) {
            result.ended = true;
            break;
        }
    }
    assembler.EndRecording();
    result.elements = sink.count;
    return result;
}

} // namespace simtest
