#pragma once

// The replay analyzer: plays a pcap/pcapng capture file like a live recording. Its recording
// thread reads the file record by record (memory stays bounded whatever its size), holds each
// record to the wall clock (ReplayPacer), feeds the packets through a TransactionAssembler
// and delivers the file's bus events as their kit elements, so the sink chain, the frame
// decomposer and the view work as with a hardware analyzer.
//
// Times are seconds since the file's first record. With loop set, each pass after the first
// starts one millisecond after the last record of the pass before (times keep rising, so the
// frame decomposer's picture stays continuous), and the assembler's recording is restarted
// between passes so that the jump of the frame numbers is no sequence error.
//
// The end of the file ends the recording thread normally: nothing is reported and the view
// keeps the last picture as it fades. Damage in the file ends it after every whole record
// before the damage was played, with one FatalError report whose detail is the reader's
// message (file, reason, byte offset).
//
// The program creates it directly when a file is opened ("Open Capture...", --open); it is
// no factory's, since files are chosen by name and never found by enumeration, and the
// reason a file cannot be opened must reach the user (a factory's CreateAnalyzer can only
// return null).

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "capture/CaptureFileReader.h"
#include "capture/CaptureSurvey.h"
#include "capture/ReplayOptions.h"
#include "capture/ReplayPacer.h"
#include "hw/common/TransactionAssembler.h"
#include "platform/AutoResetEvent.h"
#include "platform/Thread.h"
#include "usbdk/IUsbAnalyzer.h"

namespace capture {

// How far the replay is, for the status bar.
struct ReplayPosition {
    // Bus seconds of the current pass played so far.
    double playedSeconds = 0.0;
    // The file's duration: exact once its end was read; before, an estimate from the share of
    // the file's bytes read so far (totalIsEstimate), 0 while nothing is known.
    double totalSeconds = 0.0;
    bool totalIsEstimate = true;
    // The recording thread has ended (end of the file, damage, or stopped).
    bool ended = false;
};

class ReplayAnalyzer : public usbdk::IUsbAnalyzer {
public:
    // Opens the file and surveys its start (speed and timestamp quality). Throws
    // CaptureFileError when the path is no readable regular file or is not a bus-level USB
    // capture; damage is reported when the replay reaches it.
    ReplayAnalyzer(std::string path, const ReplayOptions& options);
    // A new replay analyzer holding one reference, as factories hand out analyzers.
    static ReplayAnalyzer* Create(std::string path, const ReplayOptions& options);
    // Stops a recording still running, so that no thread outlives the object.
    ~ReplayAnalyzer() override;

    // Calls the sink's Start and starts playing from the file's first record. Throws
    // std::invalid_argument for a null sink, std::logic_error while already recording,
    // CaptureFileError when the file cannot be opened again for a second recording and
    // std::runtime_error when the thread cannot be created.
    void StartRecording(usbdk::IUsbElementSink* pElmentSink, usbdk::StatusCallback callback,
                        void* context) override;
    // Ends the recording thread (it waits in slices of at most 10 ms, so this returns
    // promptly), delivers what the assembler holds, then calls the sink's Stop once.
    void StopRecording() override;
    void HaltCapture() override;
    std::uint8_t GetBufferUsage() override;
    std::int32_t LoadTriggerFile(const wchar_t* path) override;
    std::wstring GetVendorName() override;
    std::wstring GetProductName() override;
    // The file's name without its folder.
    std::wstring GetSerialNumber() override;

    const std::string& Path() const { return path_; }
    // The speed given to packets that carry none, and whether the picture is approximate.
    const CaptureSurvey& Survey() const { return survey_; }
    // May be called from any thread; the figures are written by the recording thread.
    ReplayPosition Position() const;
    // What ended the last recording's thread on a fault (the detail it reported: damage and
    // where), empty when it played to its end or was stopped. Read it only while not recording.
    const std::string& Fault() const { return fault_; }

private:
    std::uint32_t RecordingThread();
    // Plays one pass of the file from the reader's current record; false when stopped.
    bool PlayPass(double offset, double& lastTime);
    // Waits, in bounded slices, until bus time `time` is due; false when stopped meanwhile.
    bool WaitUntilDue(double time, double offset);
    void Deliver(std::vector<usbdk::UsbElement*>& elements);
    void Report(usbdk::AnalyzerStatus status, const std::string& detail);
    usbdk::UsbSpeed SpeedOf(const CaptureRecord& record) const;

    const std::string path_;
    const ReplayOptions options_;
    CaptureSurvey survey_;
    // Used by the recording thread only while it runs; StartRecording replaces a used one.
    std::unique_ptr<CaptureFileReader> reader_;
    bool readerUsed_ = false;
    TransactionAssembler assembler_;
    ReplayPacer pacer_;

    platform::Thread thread_;
    platform::AutoResetEvent stopEvent_;
    // Written by the main thread, read by the recording thread before every record.
    std::atomic<bool> running_{false};
    usbdk::IUsbElementSink* sink_ = nullptr;
    usbdk::StatusCallback callback_ = nullptr;
    void* context_ = nullptr;
    std::string fault_; // written by the recording thread, read after it was joined

    // The position, written by the recording thread and read by the GUI's status bar timer:
    // plain figures for a display, each atomic on its own (a torn set only shows late).
    std::atomic<double> playedSeconds_{0.0};
    std::atomic<double> totalSeconds_{0.0};
    std::atomic<bool> totalKnown_{false};
    std::atomic<bool> ended_{false};
};

} // namespace capture
