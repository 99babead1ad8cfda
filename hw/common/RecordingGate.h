#pragma once

// The gate between an acquisition thread and the recording it feeds: the elements it hands
// to the sink (through the decoder and the assembler) and the status reports it makes. The
// engine opens it when a recording starts; StopRecording closes it when the thread outlives
// its wait, so that nothing the thread still produces reaches the recording once
// StopRecording has ended it. Owned by the AcquisitionEngine.
//
// Open and Close are called on the application's thread, the rest on the acquisition thread.

#include "usbdk/StatusCallback.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

class RecordingGate {
public:
    // Opens the gate for a new recording reporting through callback (may be null) with
    // context. No thread of an earlier recording may still use the gate.
    void Open(usbdk::StatusCallback callback, void* context);

    // Closes the gate and waits for a produce section in progress to end. A report already
    // made still runs; no report and no section starts after Close has returned.
    void Close();

    // Begins a section that may hand elements to the sink and end the recording of the
    // assembler; false (no section begun) when the gate is closed. Sections are short: a
    // report made inside one is held and made when it ends.
    bool EnterProduce();
    // Ends the section, then makes the reports held during it.
    void LeaveProduce();

    // Calls the recording's status callback, unless the gate is closed.
    void Report(usbdk::AnalyzerStatus status, const wchar_t* detail);

private:
    struct HeldReport {
        usbdk::AnalyzerStatus status;
        std::wstring detail;
        bool hasDetail;
    };

    // Guards open_ and producing_, which both threads use; callback_ and context_ are written
    // by Open before the thread starts and are only read after.
    std::mutex mutex_;
    std::condition_variable sectionEnded_;
    bool open_ = false;
    bool producing_ = false;
    usbdk::StatusCallback callback_ = nullptr;
    void* context_ = nullptr;
    // Acquisition thread only: reports made inside the current section.
    std::vector<HeldReport> held_;
};
