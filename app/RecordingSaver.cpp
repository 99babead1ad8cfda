/*
 * Passes each element on to the next receiver and, while a saving runs, to a file writer that can
 * be replaced during the recording. OnElement reaches the writer through current_ alone, while
 * writer_ owns it; Publish and Withdraw connect the two. A writer is started before it is
 * published and withdrawn before it is stopped, so elements reach it only in between. A saving
 * asked for before the recording waits in startPending_ until Start.
 */
#include "app/RecordingSaver.h"

#include "capture/CaptureClock.h"

#include <algorithm>
#include <thread>

RecordingSaver::RecordingSaver(usbdk::StatusCallback callback, void* context)
    : callback_(callback), context_(context) {}

RecordingSaver::~RecordingSaver() {
    StopSaving();
}

void RecordingSaver::Start() {
    recording_ = true;
    recordingStartNs_ = capture::CaptureClock::RealtimeNs();
    if (startPending_) {
        startPending_ = false;
        writer_->Start(); // the saving asked for before the recording
        Publish();
    }
}

void RecordingSaver::OnElement(usbdk::UsbElement* element) {
    // A cheap first look that skips the handshake when nothing is being saved; the second load
    // decides.
    if (current_.load(std::memory_order_relaxed) != nullptr) {
        // Set before current_ is read again, while Withdraw clears current_ before it reads
        // inside_. With this order, either this thread sees null or Withdraw sees the flag and
        // waits.
        inside_.store(true);
        if (capture::CaptureFileWriter* writer = current_.load()) {
            writer->OnElement(element);
        }
        inside_.store(false, std::memory_order_release);
    }
    if (next != nullptr) {
        next->OnElement(element);
    }
}

void RecordingSaver::Stop() {
    StopSaving();
    recording_ = false;
}

void RecordingSaver::Publish() {
    current_.store(writer_.get());
}

void RecordingSaver::Withdraw() {
    current_.store(nullptr);
    // The recording thread is at most inside one element; after this it leaves the writer alone.
    while (inside_.load()) {
        std::this_thread::yield();
    }
}

bool RecordingSaver::StartSaving(const std::string& path, std::string& error) {
    StopSaving();
    DestroyFinished();
    capture::CaptureWriterOptions options;
    options.callback = callback_;
    options.context = context_;
    // The recording's bus time counts from its start, also for a saving that begins later.
    options.recordingStartNs = recording_ ? recordingStartNs_ : 0;
    auto writer = std::make_unique<capture::CaptureFileWriter>(path, options);
    // The earlier saving has been stopped by now, so a failed open leaves none running and writer_
    // as it was.
    if (!writer->Open()) {
        error = writer->Error();
        return false;
    }
    writer->next = nullptr; // the saver passes each element on itself
    if (writer_) {
        // A replaced writer is kept because its thread may still be running; a later StartSaving
        // destroys it once that thread has ended.
        retired_.push_back(std::move(writer_));
    }
    writer_ = std::move(writer);
    if (recording_) {
        writer_->Start();
        Publish();
    } else {
        startPending_ = true;
    }
    return true;
}

void RecordingSaver::StopSaving() {
    if (!writer_) {
        return;
    }
    // Otherwise a later Start would start and publish a writer that has already been stopped.
    startPending_ = false;
    Withdraw();
    // The writer itself stays, so Path and BytesWritten still answer for the stopped saving.
    writer_->StopSaving();
}

bool RecordingSaver::IsSaving() const {
    return writer_ && writer_->IsSaving();
}

std::string RecordingSaver::Path() const {
    return writer_ ? writer_->Path() : std::string();
}

std::uint64_t RecordingSaver::BytesWritten() const {
    return writer_ ? writer_->BytesWritten() : 0;
}

void RecordingSaver::DestroyFinished() {
    retired_.erase(std::remove_if(retired_.begin(), retired_.end(),
                                  [](const auto& writer) { return writer->ThreadEnded(); }),
                   retired_.end());
}
