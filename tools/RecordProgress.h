#pragma once

// The lines `lattice-capture record` prints about a running recording: the progress line shown
// once a second on a terminal, and the summary at the end.

#include <optional>
#include <string>

#include "capture/CaptureFileWriter.h"
#include "tools/BusStatistics.h"

namespace tools {

struct RecordFigures {
    double elapsedSeconds = 0;
    std::uint64_t packets = 0;
    std::uint64_t transactions = 0;
    std::uint64_t bytesWritten = 0;
    std::uint64_t packetsWritten = 0;
    std::uint64_t packetsDropped = 0;
    double inShare = 0; // of bus time, 0 to 1
    double outShare = 0;
    double nakShare = 0;
    std::optional<int> bufferPercent; // when the analyzer has capture memory of its own

    // Read while the recording runs: only the statistics' and the writer's atomic counters.
    static RecordFigures Read(double elapsedSeconds, const BusStatistics& statistics,
                              const capture::CaptureFileWriter& writer);
};

// "  12 s  packets 123456  transactions 4567  written 1.2 MB  IN 1.2 %  OUT 0.3 %  NAK 40.0 %"
// and "  buffer 3 %" when known.
std::string ProgressLine(const RecordFigures& figures);
// The closing lines: what was recorded and what the file holds.
std::string RecordSummary(const RecordFigures& figures, const std::string& path);

} // namespace tools
