#pragma once

// The acquisition thread of a hardware analyzer: keeps ReadCount overlapped reads of
// ReadLength bytes posted on the unit's "DATAIN" pipe through a completion port, hands each
// completed read to the family's decoder and posts it again, writes the family's probe every
// 500 ms, watches the memory guards and the stop event, and at its end stops the unit, takes
// back every read (cancelled reads complete with 995) before their buffers are freed, closes
// the device object and reports why it ended through the status callback.
//
// Owned by the analyzer; Start, Stop and WithDevice are called on the application's thread,
// everything else runs on the acquisition thread. Between the two threads there are the stop
// event, the device lock (the thread closes the device object only under it, so a request of
// the application's thread never meets a handle being closed) and the recording gate (which
// Stop closes when the thread outlives its wait, so that nothing reaches the recording after
// Stop). No thread is ever killed: one that outlives Stop ends by itself later.

#include "hw/common/AcquisitionFamily.h"
#include "hw/common/CPnpException.h"
#include "hw/common/FamilyDevice.h"
#include "hw/common/RecordingGate.h"
#include "platform/AutoResetEvent.h"
#include "platform/Thread.h"
#include "usbdk/StatusCallback.h"

#include <cstdint>
#include <mutex>

class AcquisitionEngine {
public:
    static constexpr std::uint32_t ReadCount = 4096;
    static constexpr std::uint32_t ReadLength = 4096;
    static constexpr std::uintptr_t CompletionKey = 1;
    static constexpr std::uint32_t CompletionWaitMs = 50;
    static constexpr std::uint32_t ProbeIntervalMs = 500;
    static constexpr std::uint32_t StopCheckIntervalMs = 10;
    static constexpr float MemoryLimitPercent = 90.0f;
    // How long StopRecording waits for the thread, unless SetStopWaitMs says otherwise.
    static constexpr std::uint32_t StopTimeoutMs = 5000;

    explicit AcquisitionEngine(AcquisitionFamily& family);
    // Asks a running thread to end and waits for it.
    ~AcquisitionEngine();
    AcquisitionEngine(const AcquisitionEngine&) = delete;
    AcquisitionEngine& operator=(const AcquisitionEngine&) = delete;

    // Opens the recording gate for callback (may be null) with context, clears the stop event
    // and starts the acquisition thread. False when the thread cannot be created, when a
    // recording is open (IsStarted) or when a thread that outlived Stop still runs. A thread
    // that has ended is joined first.
    bool Start(usbdk::StatusCallback callback, void* context);

    // True while a new Start is refused: from a successful Start until Stop (also after the
    // thread has ended by itself), and while a thread that outlived Stop's wait still runs.
    bool IsStarted() const { return recording_ || IsThreadRunning(); }

    // True from a successful Start until Stop, also after the thread has ended by itself.
    bool IsRecording() const { return recording_; }

    // True while the thread of the last Start has not ended; it may still use the device.
    bool IsThreadRunning() const { return thread_.IsStarted() && !thread_.HasEnded(); }

    // True once the thread of the last Start has ended, by itself or when asked.
    bool HasEnded() const { return thread_.HasEnded(); }

    // Ends the recording: signals the stop event and waits up to the stop wait for the
    // thread. When it still runs then, closes the recording gate: from the return on, the
    // thread hands nothing to the sink, ends nothing of the assembler and reports nothing, so
    // the caller may end the recording of both. True when the thread has ended and been
    // joined (or none was started).
    bool Stop() { return Stop(stopWaitMs_); }
    bool Stop(std::uint32_t timeoutMs);

    // The wait of Stop(); StopTimeoutMs unless set.
    void SetStopWaitMs(std::uint32_t milliseconds) { stopWaitMs_ = milliseconds; }

    // Runs action with the device lock held: the thread cannot close the device object
    // meanwhile. For the application thread's requests while a thread may run; an action
    // that needs the device open checks IsOpen itself (the thread closes it at its end).
    template <class Action>
    decltype(auto) WithDevice(Action&& action) {
        std::lock_guard lock(deviceMutex_);
        return action();
    }

    // StopRecording's stop requests: sent under the device lock unless the thread has ended
    // and closed the device object (it has stopped the unit then). A CPnpException is ignored:
    // the unit may be gone, and stopping goes on regardless.
    template <class Requests>
    void SendStopRequests(Requests&& requests) {
        std::lock_guard lock(deviceMutex_);
        if (!family_.AcquisitionDevice().IsOpen()) {
            return;
        }
        try {
            requests();
        } catch (const CPnpException&) {
        }
    }

    // The status callback and context for what reports on the acquisition thread (decoders,
    // family hooks): their reports pass the recording gate.
    static usbdk::StatusCallback ThreadCallback() { return &ReportThroughGate; }
    void* ThreadContext() { return this; }
    // Reports from the acquisition thread through the recording gate.
    void Report(usbdk::AnalyzerStatus status, const wchar_t* detail) {
        gate_.Report(status, detail);
    }

private:
    // One run of the acquisition loop, on the thread Start creates; returns 0.
    std::uint32_t AcquisitionThread();
    static void ReportThroughGate(usbdk::AnalyzerStatus status, void* context,
                                  const wchar_t* detail);
    // Decodes one completed read inside a produce section; false when the recording ends,
    // also when the gate is closed.
    bool Produce(std::uint32_t index, const std::uint8_t* bytes, std::uint32_t count);

    AcquisitionFamily& family_;
    RecordingGate gate_;
    // Held by the thread while it closes the device object and by WithDevice.
    std::mutex deviceMutex_;
    // Application thread only.
    bool recording_ = false;
    std::uint32_t stopWaitMs_ = StopTimeoutMs;
    platform::AutoResetEvent stopEvent_;
    platform::Thread thread_;
};
