/*
 * Lets one thread sleep until a signal or a report from another thread needs its attention. Each
 * source first sets its flag and then writes a byte to a non-blocking pipe, which ends the poll in
 * Wait. The bytes carry no meaning of their own, so the caller has to look at the flags after Wait
 * returns. Open comes before Wait and before any report can arrive.
 */
#include "tools/RecordSession.h"

#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "app/StatusMessage.h"
#include "platform/TextEncoding.h"

namespace tools {

namespace {

// Written by the signal handler, read by the main thread.
volatile std::sig_atomic_t interrupted = 0;
int signalPipe = -1;

// Runs in signal context, where only async-signal-safe calls such as write are allowed; printing
// or locking here could deadlock.
extern "C" void OnSignal(int) {
    interrupted = 1;
    if (signalPipe >= 0) {
        const char byte = 's';
        [[maybe_unused]] const ssize_t written = write(signalPipe, &byte, 1);
    }
}

} // namespace

bool RecordSession::Open() {
    if (pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        return false;
    }
    // The flag and the descriptor are set before the handlers go in, so a signal that arrives at
    // once is neither erased nor without a pipe.
    interrupted = 0;
    signalPipe = pipe_[1];
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // A second Ctrl+C while the recording stops ends the tool at once.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    return true;
}

RecordSession::~RecordSession() {
    if (pipe_[0] < 0) {
        return;
    }
    // The default actions come back before the pipe closes; otherwise a late signal could write to
    // a closed or reused descriptor.
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    signalPipe = -1;
    close(pipe_[0]);
    close(pipe_[1]);
}

bool RecordSession::Interrupted() const {
    return interrupted != 0;
}

void RecordSession::Wake() {
    const char byte = 'r';
    [[maybe_unused]] const ssize_t written = write(pipe_[1], &byte, 1);
}

// A byte written before the call makes poll return at once, so no wake-up is lost. Reading until
// the pipe is empty merges several wake-ups into one and relies on O_NONBLOCK to end the loop.
void RecordSession::Wait(int milliseconds) {
    pollfd waiting = {pipe_[0], POLLIN, 0};
    poll(&waiting, 1, milliseconds);
    char drained[64];
    while (read(pipe_[0], drained, sizeof drained) > 0) {
    }
}

void RecordSession::Print(usbdk::AnalyzerStatus code, const wchar_t* detail) {
    const StatusMessage message = StatusMessage::Compose(static_cast<std::int32_t>(code), detail);
    std::fprintf(err, "%slattice-capture record: %s\n", progressShown.load() ? "\n" : "",
                 platform::ToUtf8(message.text).c_str());
    std::fflush(err);
}

void RecordSession::AnalyzerReport(usbdk::AnalyzerStatus code, void* context,
                                   const wchar_t* detail) {
    auto* session = static_cast<RecordSession*>(context);
    session->Print(code, detail);
    // A warning is only printed. For other codes the flag is stored before the wake-up, so the
    // woken thread finds it set.
    if (code != usbdk::AnalyzerStatus::Warning) {
        session->analyzerFailed_.store(true);
        session->Wake();
    }
}

void RecordSession::WriterReport(usbdk::AnalyzerStatus code, void* context, const wchar_t* detail) {
    auto* session = static_cast<RecordSession*>(context);
    session->Print(code, detail);
    session->writerReported_.store(true);
    session->Wake();
}

} // namespace tools
