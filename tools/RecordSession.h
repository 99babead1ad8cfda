#pragma once

// The state one `lattice-capture record` run shares between its threads: the main thread waits
// on a pipe that the signal handlers (SIGINT, SIGTERM), the analyzer's status reports (on its
// recording thread) and the writer's reports (on its own thread) write one byte to, and then
// looks at the flags. The handlers only set a flag and write to the pipe; the main thread does
// the stopping.

#include <atomic>
#include <cstdio>

#include "usbdk/AnalyzerStatus.h"

namespace tools {

class RecordSession {
public:
    // Opens the pipe and installs the signal handlers (once per process: one session at a time).
    // False when the pipe cannot be made.
    bool Open();
    ~RecordSession();

    // The analyzer's and the writer's status callbacks; the context is the session. Each prints
    // the report's text (the program's message-box texts) on `err`.
    static void AnalyzerReport(usbdk::AnalyzerStatus code, void* context, const wchar_t* detail);
    static void WriterReport(usbdk::AnalyzerStatus code, void* context, const wchar_t* detail);

    // Waits up to `milliseconds` for a signal, a report or the time-out; drains the pipe.
    void Wait(int milliseconds);

    bool Interrupted() const;
    // An analyzer report that ends the recording (every code but Warning).
    bool AnalyzerFailed() const { return analyzerFailed_.load(); }
    bool WriterReported() const { return writerReported_.load(); }

    std::FILE* err = stderr;
    // A progress line is on the terminal: a report starts on a new line.
    std::atomic<bool> progressShown{false};

private:
    void Print(usbdk::AnalyzerStatus code, const wchar_t* detail);
    void Wake();

    int pipe_[2] = {-1, -1};
    std::atomic<bool> analyzerFailed_{false};
    std::atomic<bool> writerReported_{false};
};

} // namespace tools
