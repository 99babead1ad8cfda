// Arbitrary capture streams through the three family decoders, each feeding a real assembler.
// Whatever the bytes, nothing is read outside the transfers, and a decoder that ends the
// recording has sent exactly one stop-capture request and made at most one status report;
// one that goes on has sent none and reported nothing.
//
// Input: byte 0 seeds the transfer sizes (0 to 64 bytes, cutting escape pairs and words); the
// rest is the stream, given to every decoder alike.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/TransferFeed.h"
#include "hw/common/StopCaptureSender.h"
#include "hw/common/TransactionAssembler.h"
#include "hw/kestrel/KestrelA1StreamDecoder.h"
#include "hw/meridian/MeridianB2StreamDecoder.h"
#include "hw/meridian/MeridianB6StreamDecoder.h"
#include "usbdk/IUsbElementSink.h"
#include "usbdk/UsbElement.h"

namespace {

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

class ReleasingSink : public usbdk::IUsbElementSink {
public:
    void Start() override {}
    void OnElement(usbdk::UsbElement* element) override {
        Require(element->GetKind() <= usbdk::UsbElementKind::SingleEndedOne);
    }
    void Stop() override {}
};

class CountingStop : public StopCaptureSender {
public:
    void SendStopCapture() override { ++calls; }
    int calls = 0;
};

int reports = 0;
void CountReport(usbdk::AnalyzerStatus, void*, const wchar_t* detail) {
    Require(detail == nullptr);
    ++reports;
}

template <class Decoder>
void CheckFamily(const std::uint8_t* data, std::size_t size, std::uint32_t seed) {
    ReleasingSink sink;
    TransactionAssembler assembler;
    assembler.BeginRecording(&sink);
    Decoder decoder(assembler);
    CountingStop stop;
    reports = 0;
    decoder.PrepareRecording(&sink, &CountReport, nullptr, &stop);
    const bool goesOn =
        FeedTransfers(data, size, seed, [&](const std::uint8_t* p, std::uint32_t n) {
            return decoder.DecodeTransfer(p, n);
        });
    assembler.EndRecording();
    Require(stop.calls == (goesOn ? 0 : 1));
    Require(reports <= stop.calls);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const std::uint32_t seed = data[0];
    CheckFamily<KestrelA1StreamDecoder>(data + 1, size - 1, seed);
    CheckFamily<MeridianB2StreamDecoder>(data + 1, size - 1, seed);

    ReleasingSink sink;
    TransactionAssembler assembler;
    assembler.BeginRecording(&sink);
    MeridianB6StreamDecoder decoder(assembler, &sink);
    const bool goesOn =
        FeedTransfers(data + 1, size - 1, seed, [&](const std::uint8_t* p, std::uint32_t n) {
            return decoder.DecodeTransfer(p, n);
        });
    assembler.EndRecording();
    Require(goesOn || decoder.Status() <= usbdk::AnalyzerStatus::SameHostController);
    return 0;
}
