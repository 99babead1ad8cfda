#pragma once

// Saves what is recorded as a pcap or pcapng file while the recording runs. CaptureFileWriter
// is a member of the program's sink chain: it writes every packet of the transaction, split,
// extended, start-of-frame and packet elements it sees (in bus order, the packets of one
// element in their order) and, in pcapng, the bus events, and passes every element on.
//
// The file: ".pcap" (any case) gives classic pcap with nanosecond timestamps, packets only;
// any other name gives pcapng: one section (shb_userappl "Lattice"), one interface (link type
// 288, if_tsresol 9: nanoseconds), a capture-start event of the interface's speed at the
// recording's start, a speed-change event before a packet whose speed differs from the
// previous one, the bus events of ElementBusEvents.h as custom blocks of enterprise number
// 62392, and at the end an interface statistics block with the packets seen and dropped.
// Timestamps: the wall-clock time (CLOCK_REALTIME) taken at Start (or the recording's start
// given in the options) plus the packet's bus time, rounded to the nearest nanosecond; a packet
// without a time takes the previous packet's; an analyzer that counts time from each frame's
// start gets frames one period apart (CaptureClock::OnStartOfFrame).
//
// The recording thread never waits for the disk: OnElement copies each record into a
// preallocated ring, and a writer thread of the writer's own writes the ring out. When the ring
// is full the packet is dropped whole and counted; the count goes into the statistics block and
// is reported once, when the saving ends (Stop or StopSaving, on that caller's thread), as
// AnalyzerStatus::Warning "N packets were not saved: the disk was too slow". It is reported then
// rather than when first seen because a report from the recording thread waits for the user to
// dismiss it, and that would stall the recording; the live count is PacketsDropped().
// A write error (a full disk) ends the saving: the file is cut back to its last complete block,
// closed, and the error is reported once from the writer thread (Warning, naming the file and
// the system's reason); the recording and the elements passed on go on.
// The file is valid at all times: its headers are written by Open; records go out whole but
// for the one being written, so a crash tears at most the last block; a clean end closes it
// after the statistics block.
//
// Warning is the code used for every report: the recording itself goes on, so none of the
// fatal codes fits, and Warning's detail text is shown as it is.
//
// One writer saves one recording: a Start after the saving ended (Stop, StopSaving or an
// error) saves nothing and only passes elements on.
//
// Threads: construct, Open, Start, Stop, StopSaving and destroy on one thread (the thread that
// starts and stops the recording; the GUI's "Stop Saving" runs on it too); OnElement on the
// recording thread. The counters may be read from any thread once Open or Start has returned
// (a status-bar pane, progress lines). What the threads share: the ring (recording -> writer
// thread), accepting_ and producing_ (main <-> recording thread, to stop the saving while
// elements flow), the counters, and the hand-over to the writer thread under mutex_.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "capture/ByteRing.h"
#include "capture/CaptureClock.h"
#include "capture/CaptureFileDrain.h"
#include "capture/CaptureFileReader.h"
#include "capture/CaptureOutputFile.h"
#include "platform/Thread.h"
#include "usbdk/ChainableUsbElementSink.h"
#include "usbdk/StatusCallback.h"
#include "usbdk/UsbPacket.h"
#include "usbdk/UsbSpeed.h"

namespace capture {

struct CaptureWriterOptions {
    // The bus speed when the recording starts, for the capture-start event; NotSet when the
    // analyzer does not know it (the event says "automatic").
    usbdk::UsbSpeed interfaceSpeed = usbdk::UsbSpeed::NotSet;
    // The wall-clock time (ns since 1970) at which the recording's bus time was 0, for a saving
    // that starts while the recording runs; 0: the time Start is called.
    std::uint64_t recordingStartNs = 0;
    // Size of the ring between the recording thread and the writer thread.
    std::size_t queueBytes = 16u << 20;
    // Where the writer reports dropped packets and write errors; null reports nothing.
    usbdk::StatusCallback callback = nullptr;
    void* context = nullptr;
};

// Pcap for a name ending in ".pcap" (any case), pcapng for every other name.
CaptureFormat CaptureFormatForPath(std::string_view path);

class CaptureFileWriter : public usbdk::ChainableUsbElementSink {
public:
    // Nothing touches the disk yet. `file` is where the bytes go: the local file system when
    // null (tests give a file that stalls or fails).
    CaptureFileWriter(std::string path, CaptureWriterOptions options = {},
                      std::unique_ptr<CaptureOutputFile> file = nullptr);
    // Ends the saving as StopSaving does when it still runs.
    ~CaptureFileWriter() override;
    CaptureFileWriter(const CaptureFileWriter&) = delete;
    CaptureFileWriter& operator=(const CaptureFileWriter&) = delete;

    // Creates the file (refusing a path that holds something other than a regular file) and
    // writes its headers. Optional before Start, so a caller learns early that the file cannot
    // be made: false then, with Error() saying why, and nothing is reported. Start opens the
    // file when this was not called, and reports a failure through the callback.
    bool Open();

    // The recording begins: takes the start time and starts the writer thread.
    void Start() override;
    // Recording thread: queues the element's packets or events (without waiting), then passes
    // the element to next.
    void OnElement(usbdk::UsbElement* element) override;
    // The recording has ended: ends the saving (StopSaving).
    void Stop() override;
    // Ends the saving now, while the recording may go on: waits until the queued records and
    // the statistics block are written, closes the file and reports dropped packets. Elements
    // still pass on. Does nothing when not saving.
    void StopSaving();

    const std::string& Path() const { return path_; }
    CaptureFormat Format() const { return format_; }
    // True from Start until the saving ended.
    bool IsSaving() const { return accepting_.load(std::memory_order_relaxed); }
    // The wall-clock start of the recording in ns since 1970 (0 before Start): file timestamps
    // are this plus the bus time.
    std::uint64_t StartTimeNs() const { return startNs_.load(std::memory_order_relaxed); }
    // Bytes in the file so far, headers included.
    std::uint64_t BytesWritten() const;
    // Packets in the file so far (complete records).
    std::uint64_t PacketsWritten() const;
    // Packets the ring had no room for.
    std::uint64_t PacketsDropped() const { return dropped_.load(std::memory_order_relaxed); }
    // Packets offered while saving: written, dropped or still queued.
    std::uint64_t PacketsSeen() const { return seen_.load(std::memory_order_relaxed); }
    // Why the file could not be made or the saving stopped early; empty when it did not.
    std::string Error() const;
    // True once the writer thread has ended (or when it never ran): destroying the writer then
    // never waits for it. Until then its thread may still be inside a report.
    bool ThreadEnded() const { return !thread_.IsStarted() || thread_.HasEnded(); }

private:
    enum class Phase { New, Opened, Saving, Ended };

    void Save(const usbdk::UsbElement& element);
    void PutPacket(const usbdk::UsbPacket& packet);
    bool PutEvent(BusEventCode code, std::uint64_t timestampNs);
    void WakeWriter();
    std::uint32_t WriterThread();
    void FailWriting(int error); // writer thread
    void Report(const std::string& text) const;
    void SetError(std::string text);

    const std::string path_;
    const CaptureFormat format_;
    const CaptureWriterOptions options_;
    std::unique_ptr<CaptureOutputFile> file_;
    Phase phase_ = Phase::New; // main thread only
    std::unique_ptr<ByteRing> ring_;
    std::unique_ptr<CaptureFileDrain> drain_;

    // Recording thread (set by Start before the recording thread sees an element).
    CaptureClock clock_;
    usbdk::UsbSpeed fileSpeed_ = usbdk::UsbSpeed::NotSet;

    // Main thread <-> recording thread: the main thread clears accepting_, then waits until
    // producing_ is clear; from then on the recording thread touches neither the ring nor the
    // counters. The recording thread sets producing_ before it looks at accepting_.
    std::atomic<bool> accepting_{false};
    std::atomic<bool> producing_{false};
    std::atomic<std::uint64_t> seen_{0};    // written by the recording thread
    std::atomic<std::uint64_t> dropped_{0}; // written by the recording thread
    std::atomic<std::uint64_t> startNs_{0};
    // Writer thread -> recording thread: the writer thread sleeps, wake it when the ring fills.
    // On a cache line of its own: the recording thread reads it for every element.
    alignas(64) std::atomic<bool> writerWaiting_{false};

    // Main thread <-> writer thread.
    mutable std::mutex mutex_;
    std::condition_variable wake_;    // for the writer thread: records queued or finish_ set
    std::condition_variable drained_; // for the main thread: writerDone_ set
    bool finish_ = false;             // guarded by mutex_
    bool writerDone_ = false;         // guarded by mutex_: the file is closed
    std::string error_;               // guarded by mutex_
    platform::Thread thread_;
};

} // namespace capture
