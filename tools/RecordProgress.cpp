/*
 * Copies the counters of a running recording into one RecordFigures value and turns that value
 * into the progress line or the closing summary. Read takes the traffic counts from the statistics
 * and the file counts from the writer; both formatting functions then work on the copy alone.
 * Shares stay fractions until they are multiplied by 100 for printing, so 0.4 shows as 40.0 %.
 */
#include "tools/RecordProgress.h"

#include <cstdio>

#include "tools/WireTime.h"

namespace tools {

namespace {

// Decimal units, not powers of 1024: 12,345 gives "12.3 kB" and 1,234,567 gives "1.2 MB".
std::string Bytes(std::uint64_t bytes) {
    char text[32];
    if (bytes < 1000 * 1000) {
        std::snprintf(text, sizeof text, "%.1f kB", static_cast<double>(bytes) / 1e3);
    } else {
        std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    }
    return text;
}

} // namespace

// The counters are loaded one after another while the recording may advance them, so the figures
// need not belong to exactly the same moment. bufferPercent stays empty here, and ProgressLine
// leaves the buffer part out until a caller sets it.
RecordFigures RecordFigures::Read(double elapsedSeconds, const BusStatistics& statistics,
                                  const capture::CaptureFileWriter& writer) {
    const auto& live = statistics.LiveFigures();
    RecordFigures f;
    f.elapsedSeconds = elapsedSeconds;
    f.packets = live.packets.load(std::memory_order_relaxed);
    f.transactions = live.transactions.load(std::memory_order_relaxed);
    f.bytesWritten = writer.BytesWritten();
    f.packetsWritten = writer.PacketsWritten();
    f.packetsDropped = writer.PacketsDropped();
    const auto share = [&](BusClass c) {
        return statistics.Share(live.busBitTimes[static_cast<int>(c)].load());
    };
    f.inShare = share(BusClass::In);
    f.outShare = share(BusClass::Out);
    f.nakShare = share(BusClass::Nak);
    return f;
}

std::string ProgressLine(const RecordFigures& f) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "%4.0f s  packets %llu  transactions %llu  written %s  IN %.1f %%  OUT %.1f %%  "
                  "NAK %.1f %%",
                  f.elapsedSeconds, static_cast<unsigned long long>(f.packets),
                  static_cast<unsigned long long>(f.transactions), Bytes(f.bytesWritten).c_str(),
                  100 * f.inShare, 100 * f.outShare, 100 * f.nakShare);
    std::string line = text;
    if (f.bufferPercent) {
        line += "  buffer " + std::to_string(*f.bufferPercent) + " %";
    }
    return line;
}

std::string RecordSummary(const RecordFigures& f, const std::string& path) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "Recorded %.1f s: %llu packets, %llu transactions (bus time IN %.1f %%, OUT "
                  "%.1f %%, NAK %.1f %%).\n",
                  f.elapsedSeconds, static_cast<unsigned long long>(f.packets),
                  static_cast<unsigned long long>(f.transactions), 100 * f.inShare,
                  100 * f.outShare, 100 * f.nakShare);
    // The path is joined as a std::string, outside the fixed buffer, so a long one is not cut.
    return text + ("Saved " + std::to_string(f.packetsWritten) + " packets (" +
                   std::to_string(f.bytesWritten) + " bytes) to " + path + "; " +
                   std::to_string(f.packetsDropped) + " packets dropped.\n");
}

} // namespace tools
