#pragma once

#include "capture/CaptureFileWriter.h"
#include "usbdk/ChainableUsbElementSink.h"
#include "usbdk/StatusCallback.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The program's saving of what is recorded (--save FILE, File, Save Recording As... / Stop
// Saving). It is a member of the sink chain for the whole run, in front of the decomposer, and
// hands every element to the CaptureFileWriter that saves now, if any, before passing it on:
// the chain itself never changes while a recording runs, only which writer (if any) the saver
// feeds. Each saving has a writer of its own (a writer saves one file).
//
// Threads: StartSaving, StopSaving, Start, Stop and the figures on the GUI thread (Start and
// Stop come from the analyzer's StartRecording and StopRecording there); OnElement on the
// recording thread. The two share the writer hand-over below: current_ says which writer to
// feed and inside_ that the recording thread is feeding it, so StopSaving waits until the
// recording thread has let go before the writer ends. A writer is destroyed only once its own
// thread has ended, since that thread may still wait for a message box of the GUI thread.
class RecordingSaver : public usbdk::ChainableUsbElementSink {
public:
    // The writers report (drops, write errors) through `callback` with `context`.
    RecordingSaver(usbdk::StatusCallback callback, void* context);
    ~RecordingSaver() override;
    RecordingSaver(const RecordingSaver&) = delete;
    RecordingSaver& operator=(const RecordingSaver&) = delete;

    // A recording starts: a saving asked for before it (--save) begins now.
    void Start() override;
    void OnElement(usbdk::UsbElement* element) override;
    // The recording has ended: so has the saving; the file is closed.
    void Stop() override;

    // Creates the file (UTF-8 path; .pcap gives pcap, any other name pcapng) and saves what is
    // recorded from now on, or from the start of the next recording when none runs. Ends a
    // saving that runs first. False, with the reason naming the file, when it cannot be made.
    bool StartSaving(const std::string& path, std::string& error);
    // Ends the saving now: what was queued is written and the file closed. The recording goes on.
    void StopSaving();

    // True while a file is being written (false again after a write error or the recording's end).
    bool IsSaving() const;
    // The file of the current or last saving; empty before the first.
    std::string Path() const;
    std::uint64_t BytesWritten() const;

private:
    void Publish();
    void Withdraw();
    void DestroyFinished();

    usbdk::StatusCallback callback_;
    void* context_;
    bool recording_ = false;             // GUI thread
    bool startPending_ = false;          // GUI thread: writer_ starts with the recording
    std::uint64_t recordingStartNs_ = 0; // GUI thread: wall clock at the recording's start
    std::unique_ptr<capture::CaptureFileWriter> writer_;               // GUI thread
    std::vector<std::unique_ptr<capture::CaptureFileWriter>> retired_; // GUI thread
    // The hand-over (see above).
    std::atomic<capture::CaptureFileWriter*> current_{nullptr};
    std::atomic<bool> inside_{false};
};
