#pragma once

#include "platform/Thread.h"
#include "usbdk/IUsbAnalyzer.h"
#include "usbdk/IUsbElementSink.h"

#include <atomic>
#include <cstdint>
#include <string>

// The simulated analyzer "Demonstration Analyzer": while it records, a generator thread plays a
// fixed script of full-speed traffic into the sink, one frame per elapsed millisecond of the
// system tick count, in bursts every 10 ms. It reports no status. Created by
// DemonstrationAnalyzerFactory.
class DemonstrationAnalyzer : public usbdk::IUsbAnalyzer {
public:
    DemonstrationAnalyzer() = default;
    // Stops a recording that is still running, so that no generator thread outlives the object.
    ~DemonstrationAnalyzer() override;

    // Calls the sink's Start and starts the generator thread; frame numbering starts at 0.
    // Throws std::invalid_argument for a null sink and std::logic_error while already recording.
    void StartRecording(usbdk::IUsbElementSink* pElmentSink, usbdk::StatusCallback callback,
                        void* context) override;
    // Ends the generator thread, then calls the sink's Stop once. Nothing when not recording.
    void StopRecording() override;
    void HaltCapture() override;
    std::uint8_t GetBufferUsage() override;
    std::int32_t LoadTriggerFile(const wchar_t* path) override;
    std::wstring GetVendorName() override;
    std::wstring GetProductName() override;
    std::wstring GetSerialNumber() override;

    bool IsRecording() const { return sink != nullptr; }

private:
    std::uint32_t GeneratorThread(std::uint32_t startTick);

    platform::Thread thread;
    // Written by the main thread, read by the generator thread before every frame.
    std::atomic<bool> running{false};
    usbdk::IUsbElementSink* sink = nullptr;
};
