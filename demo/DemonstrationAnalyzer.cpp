#include "demo/DemonstrationAnalyzer.h"

#include "demo/DemonstrationFrame.h"
#include "platform/Sleep.h"
#include "platform/TickCount.h"
#include "usbdk/ElementBatch.h"

#include <stdexcept>

namespace {

// The generator wakes every 10 ms and makes the frames due since its last wake, in one burst.
// A tick count that advanced in 10-16 ms steps gave the same bursts; waking each millisecond
// would cost the process a few per cent of a core for the same frames.
constexpr std::uint32_t WakePeriodMilliseconds = 10;

} // namespace

DemonstrationAnalyzer::~DemonstrationAnalyzer() {
    StopRecording();
}

void DemonstrationAnalyzer::StartRecording(usbdk::IUsbElementSink* pElmentSink,
                                           usbdk::StatusCallback, void*) {
    if (pElmentSink == nullptr) {
        throw std::invalid_argument("pElmentSink must not be NULL.");
    }
    if (sink != nullptr) {
        throw std::logic_error("The acquisition was already running.");
    }
    sink = pElmentSink;
    sink->Start();
    running = true;
    // The first frame is due one millisecond after the tick count read here.
    const std::uint32_t startTick = platform::GetTickCount();
    if (!thread.Start([this, startTick] { return GeneratorThread(startTick); })) {
        // Not reported: the recording then simply delivers no elements.
        running = false;
    }
}

void DemonstrationAnalyzer::StopRecording() {
    if (sink == nullptr) {
        return;
    }
    running = false;
    thread.Join(platform::Infinite); // the generator sees the flag before its next frame
    sink->Stop();
    sink = nullptr;
}

std::uint32_t DemonstrationAnalyzer::GeneratorThread(std::uint32_t startTick) {
    std::uint32_t frameIndex = 0;
    std::uint32_t last = startTick;
    while (running) {
        const std::uint32_t now = platform::GetTickCount();
        const std::uint32_t elapsed = now - last; // unsigned: the wrap at 2^32 is harmless
        {
            // One burst, one batch: the decomposer takes its lock once for its frames.
            usbdk::ElementBatch batch;
            for (std::uint32_t j = 0; j < elapsed && running; ++j) {
                demo::GenerateFrame(frameIndex, *sink);
                ++frameIndex;
            }
        }
        last = now;
        // Sleep out the rest of the period; a burst that took longer is followed at once.
        const std::uint32_t spent = platform::GetTickCount() - now;
        if (running && spent < WakePeriodMilliseconds) {
            platform::Sleep(WakePeriodMilliseconds - spent);
        }
    }
    return 0;
}

void DemonstrationAnalyzer::HaltCapture() {}

std::uint8_t DemonstrationAnalyzer::GetBufferUsage() {
    return 0;
}

std::int32_t DemonstrationAnalyzer::LoadTriggerFile(const wchar_t*) {
    return 0;
}

std::wstring DemonstrationAnalyzer::GetVendorName() {
    return L"Quillon";
}

std::wstring DemonstrationAnalyzer::GetProductName() {
    return L"Demonstration Analyzer";
}

std::wstring DemonstrationAnalyzer::GetSerialNumber() {
    return L"DEMO";
}
