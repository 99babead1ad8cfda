#pragma once

// The acquisition thread of a hardware analyzer: keeps ReadCount overlapped reads of
// ReadLength bytes posted on the unit's "DATAIN" pipe through a completion port, hands each
// completed read to the family's decoder and posts it again, writes the family's probe every
// 500 ms, watches the memory guards and the stop event, and at its end stops the unit, takes
// back every read (cancelled reads complete with 995) before their buffers are freed, closes
// the device object and reports why it ended through the status callback.
//
// Owned by the analyzer; Start and Stop are called on the application's thread, everything
// else runs on the acquisition thread. The stop event is the only signal between the two.

#include "hw/common/AcquisitionFamily.h"
#include "platform/AutoResetEvent.h"
#include "platform/Thread.h"
#include "usbdk/StatusCallback.h"

#include <cstdint>

class AcquisitionEngine {
public:
    static constexpr std::uint32_t ReadCount = 4096;
    static constexpr std::uint32_t ReadLength = 4096;
    static constexpr std::uintptr_t CompletionKey = 1;
    static constexpr std::uint32_t CompletionWaitMs = 50;
    static constexpr std::uint32_t ProbeIntervalMs = 500;
    static constexpr std::uint32_t StopCheckIntervalMs = 10;
    static constexpr float MemoryLimitPercent = 90.0f;
    // How long StopRecording waits for the thread.
    static constexpr std::uint32_t StopTimeoutMs = 5000;

    explicit AcquisitionEngine(AcquisitionFamily& family);
    // Asks a running thread to end and waits for it.
    ~AcquisitionEngine();
    AcquisitionEngine(const AcquisitionEngine&) = delete;
    AcquisitionEngine& operator=(const AcquisitionEngine&) = delete;

    // Clears the stop event and starts the acquisition thread, which reports through callback
    // (may be null) with context. False when the thread cannot be created or the previous one
    // has not been joined by Stop.
    bool Start(usbdk::StatusCallback callback, void* context);

    // True from a successful Start until Stop has joined the thread, also after the thread
    // has ended by itself.
    bool IsStarted() const { return thread_.IsStarted(); }

    // True once the thread has ended, by itself or when asked; it may not be joined yet.
    bool HasEnded() const { return thread_.HasEnded(); }

    // Signals the stop event and waits up to timeoutMs for the thread. True when it has ended
    // and been joined (or none was started); false when it still runs, in which case it stays
    // held and Stop may be called again.
    bool Stop(std::uint32_t timeoutMs = StopTimeoutMs);

    // One run of the acquisition loop on the calling thread; returns 0. Start runs it on the
    // acquisition thread.
    std::uint32_t AcquisitionThread();

private:
    void Report(usbdk::AnalyzerStatus status, const wchar_t* detail) const;

    AcquisitionFamily& family_;
    // Written by Start before the thread exists, read by the thread only.
    usbdk::StatusCallback callback_ = nullptr;
    void* context_ = nullptr;
    platform::AutoResetEvent stopEvent_;
    platform::Thread thread_;
};
