/*
 * Renders one finished CaptureSummary either as aligned text for people or as a JSON object for
 * scripts. Both forms draw on the same statistics object and the same small helpers, so totals and
 * shares agree between them. They differ in scale and in completeness: text shows percentages and
 * leaves out transaction kinds that did not occur, while JSON keeps fractions and writes every
 * kind and outcome. The summary must hold statistics, since both functions dereference the pointer
 * without a test.
 */
#include "tools/StatsReport.h"

#include <cstdarg>
#include <cstdio>

#include "tools/JsonWriter.h"
#include "usbdk/UsbElementKind.h"

namespace tools {

namespace {

struct EventName {
    usbdk::UsbElementKind kind;
    const char* text; // in the text report
    const char* key;  // in JSON
};
// Both reports walk this table, so a new row appears in both and the row order is the output
// order. The keys are what scripts read: renaming one changes the JSON format, while the text
// names can differ freely, as with "SE1" and "se1".
constexpr EventName EventNames[] = {
    {usbdk::UsbElementKind::Reset, "reset", "reset"},
    {usbdk::UsbElementKind::Suspend, "suspend", "suspend"},
    {usbdk::UsbElementKind::KeepAlive, "keep-alive", "keep_alive"},
    {usbdk::UsbElementKind::Power, "power", "power"},
    {usbdk::UsbElementKind::HighSpeedHandshake, "chirp", "chirp"},
    {usbdk::UsbElementKind::SingleEndedOne, "SE1", "se1"},
};

// Count serves as a loop bound: the loops cast 0 to Count - 1 back to the enum, so the enumerators
// must run from 0 without gaps and Count must come last.
constexpr int KindCount = static_cast<int>(TransactionKind::Count);
constexpr int OutcomeCount = static_cast<int>(Outcome::Count);

// Declared apart from its definition because GCC does not accept the attribute on a definition in
// this position. It makes the compiler check the arguments (from the second on) against the format
// (the first).
std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...) {
    // Results longer than 511 characters are cut. Text of unknown length, such as paths, damage
    // messages and reasons, is therefore joined with + and not passed through here.
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return text;
}

// The %llu format needs exactly unsigned long long, while std::uint64_t is unsigned long on 64-bit
// Linux.
unsigned long long U(std::uint64_t value) {
    return static_cast<unsigned long long>(value);
}

const char* FormatName(capture::CaptureFormat format) {
    return format == capture::CaptureFormat::Pcap ? "pcap" : "pcapng";
}

// Adds one kind's counts over all outcomes; StatsText uses a zero total to leave the row out.
std::uint64_t KindTotal(const BusStatistics& s, TransactionKind kind) {
    std::uint64_t total = 0;
    for (int o = 0; o < OutcomeCount; ++o) {
        total += s.Transactions(kind, static_cast<Outcome>(o));
    }
    return total;
}

// Returns raw bit times, not a share; callers pass the result to BusStatistics::Share.
std::uint64_t BusBits(const BusStatistics& s, BusClass c) {
    return s.LiveFigures().busBitTimes[static_cast<int>(c)].load(std::memory_order_relaxed);
}

// An endpoint without transactions gives 0 instead of a division by zero, which would print as NaN
// and has no form in JSON. With 40 NAKs in 100 transactions the result is 0.4, printed as 40.00%
// in the text.
double NakShare(const EndpointFigures& e) {
    return e.transactions == 0 ? 0.0
                               : static_cast<double>(e.naks) / static_cast<double>(e.transactions);
}

} // namespace

// Labels are padded so that the values start in column 16; a new line should keep that width.
std::string StatsText(const CaptureSummary& summary) {
    const BusStatistics& s = *summary.statistics;
    std::string out;
    out += "File:          " + summary.path + "\n";
    if (!summary.damage.empty()) {
        out += "Damaged:       " + summary.damage + "\n";
    }
    out +=
        Printf("Format:        %s, %llu bytes\n", FormatName(summary.format), U(summary.fileBytes));
    out += Printf("Duration:      %.6f s\n", summary.durationSeconds);
    out += std::string("Speed:         ") + capture::SpeedName(summary.survey.speed.speed) + " (" +
           summary.survey.speed.reason + ")\n";
    // The reason is shown only for approximate timestamps; StatsJson writes it in both cases.
    out +=
        "Timestamps:    " +
        (summary.survey.timestamps.approximate ? "approximate: " + summary.survey.timestamps.reason
                                               : std::string("exact enough for the picture")) +
        "\n";
    out += Printf("Records:       %llu packets, %llu empty, %llu text events, %llu event blocks, "
                  "%llu skipped\n",
                  U(summary.packetRecords), U(summary.emptyRecords), U(summary.textEvents),
                  U(summary.eventBlocks), U(summary.foreignRecords));
    out += Printf("Packets:       %llu (%llu SOFs, %llu SOF sequence errors, %llu invalid PIDs)\n",
                  U(summary.packetRecords), U(s.Sofs()), U(s.SofSequenceErrors()),
                  U(s.InvalidPackets()));
    out += Printf("Errors:        %llu CRC, %llu length, %llu PID\n", U(s.CrcErrors()),
                  U(s.LengthErrors()), U(s.PidErrors()));
    // One space shorter than the other labels, because each event brings its own leading space.
    out += "Bus events:   ";
    for (const EventName& e : EventNames) {
        out += Printf(" %s %llu", e.text, U(s.Events(static_cast<std::int32_t>(e.kind))));
    }
    out += "\n";
    out += Printf("Bus time:      IN %.2f %%, OUT %.2f %%, NAK %.2f %%\n",
                  100 * s.Share(BusBits(s, BusClass::In)), 100 * s.Share(BusBits(s, BusClass::Out)),
                  100 * s.Share(BusBits(s, BusClass::Nak)));
    out += Printf("Transactions:  %llu (%llu split)\n",
                  U(s.LiveFigures().transactions.load(std::memory_order_relaxed)),
                  U(s.SplitTransactions()));
    // The heading and the rows below share their widths: 9 characters for the kind and 13 for each
    // outcome, plus the separating spaces. Change them together or the columns drift apart.
    out += Printf("  %-9s", "kind");
    for (int o = 0; o < OutcomeCount; ++o) {
        out += Printf(" %13s", OutcomeName(static_cast<Outcome>(o)));
    }
    out += "\n";
    for (int k = 0; k < KindCount; ++k) {
        const auto kind = static_cast<TransactionKind>(k);
        if (KindTotal(s, kind) == 0) {
            continue;
        }
        out += Printf("  %-9s", KindName(kind));
        for (int o = 0; o < OutcomeCount; ++o) {
            out += Printf(" %13llu", U(s.Transactions(kind, static_cast<Outcome>(o))));
        }
        out += "\n";
    }
    out += "Endpoints:\n";
    // Percentage columns are 8 wide here and %7.2f plus the percent sign below, which comes to the
    // same width.
    out += Printf("  %7s %8s %9s %12s %14s %8s %8s\n", "address", "endpoint", "direction",
                  "transactions", "payload bytes", "NAK", "bus time");
    for (const EndpointFigures& e : s.Endpoints()) {
        // NAK is a share of this endpoint's own transactions, while bus time is a share of the
        // whole capture's time, so the two percentages have different bases.
        out += Printf("  %7u %8u %9s %12llu %14llu %7.2f%% %7.2f%%\n", e.address, e.endpoint,
                      e.in ? "IN" : "OUT", U(e.transactions), U(e.payloadBytes), 100 * NakShare(e),
                      100 * s.Share(e.busBitTimes));
    }
    return out;
}

// The writer is driven in document order: a Key is followed by exactly one value, object or array,
// and every Begin needs its End. Names and nesting are the interface for scripts, so adding keys
// is easier on them than moving or renaming any.
std::string StatsJson(const CaptureSummary& summary) {
    const BusStatistics& s = *summary.statistics;
    JsonWriter j;
    j.BeginObject();
    j.Key("file");
    j.String(summary.path);
    // Written even for an intact file, as an empty string, so scripts can test the value without
    // first testing for the key.
    j.Key("damage");
    j.String(summary.damage);
    j.Key("format");
    j.String(FormatName(summary.format));
    j.Key("file_bytes");
    j.Number(summary.fileBytes);
    j.Key("duration_seconds");
    j.Number(summary.durationSeconds);
    j.Key("speed");
    j.BeginObject();
    j.Key("name");
    j.String(capture::SpeedName(summary.survey.speed.speed));
    j.Key("reason");
    j.String(summary.survey.speed.reason);
    j.EndObject();
    j.Key("timestamps");
    j.BeginObject();
    j.Key("approximate");
    j.Bool(summary.survey.timestamps.approximate);
    j.Key("reason");
    j.String(summary.survey.timestamps.reason);
    j.EndObject();
    j.Key("records");
    j.BeginObject();
    j.Key("packets");
    j.Number(summary.packetRecords);
    j.Key("empty");
    j.Number(summary.emptyRecords);
    j.Key("text_events");
    j.Number(summary.textEvents);
    j.Key("event_blocks");
    j.Number(summary.eventBlocks);
    j.Key("skipped");
    j.Number(summary.foreignRecords);
    j.EndObject();
    // The same number as records.packets, repeated beside the packet-level counts as in the text
    // report.
    j.Key("packets");
    j.Number(summary.packetRecords);
    j.Key("sofs");
    j.Number(s.Sofs());
    j.Key("sof_sequence_errors");
    j.Number(s.SofSequenceErrors());
    j.Key("invalid_pid_packets");
    j.Number(s.InvalidPackets());
    j.Key("errors");
    j.BeginObject();
    j.Key("crc");
    j.Number(s.CrcErrors());
    j.Key("length");
    j.Number(s.LengthErrors());
    j.Key("pid");
    j.Number(s.PidErrors());
    j.EndObject();
    j.Key("bus_events");
    j.BeginObject();
    for (const EventName& e : EventNames) {
        j.Key(e.key);
        j.Number(s.Events(static_cast<std::int32_t>(e.kind)));
    }
    j.EndObject();
    // Fractions, not percentages: a share the text prints as 12.50 % is 0.125 here.
    j.Key("bus_time_share");
    j.BeginObject();
    j.Key("in");
    j.Number(s.Share(BusBits(s, BusClass::In)));
    j.Key("out");
    j.Number(s.Share(BusBits(s, BusClass::Out)));
    j.Key("nak");
    j.Number(s.Share(BusBits(s, BusClass::Nak)));
    j.EndObject();
    j.Key("transactions");
    j.BeginObject();
    j.Key("total");
    j.Number(s.LiveFigures().transactions.load(std::memory_order_relaxed));
    j.Key("split");
    j.Number(s.SplitTransactions());
    j.Key("by_kind");
    j.BeginObject();
    // Kinds and outcomes with a zero count are written too, so a script can read any combination
    // without checking that it exists.
    for (int k = 0; k < KindCount; ++k) {
        const auto kind = static_cast<TransactionKind>(k);
        j.Key(KindName(kind));
        j.BeginObject();
        for (int o = 0; o < OutcomeCount; ++o) {
            j.Key(OutcomeKey(static_cast<Outcome>(o)));
            j.Number(s.Transactions(kind, static_cast<Outcome>(o)));
        }
        j.EndObject();
    }
    // Closes by_kind; the next call closes transactions.
    j.EndObject();
    j.EndObject();
    j.Key("endpoints");
    j.BeginArray();
    for (const EndpointFigures& e : s.Endpoints()) {
        j.BeginObject();
        j.Key("address");
        // The braces widen the value to the 64-bit type used for the other counts, and would not
        // compile if that could lose bits.
        j.Number(std::uint64_t{e.address});
        j.Key("endpoint");
        j.Number(std::uint64_t{e.endpoint});
        j.Key("direction");
        j.String(e.in ? "in" : "out");
        j.Key("transactions");
        j.Number(e.transactions);
        j.Key("payload_bytes");
        j.Number(e.payloadBytes);
        j.Key("naks");
        j.Number(e.naks);
        j.Key("nak_share");
        j.Number(NakShare(e));
        j.Key("bus_time_share");
        j.Number(s.Share(e.busBitTimes));
        j.EndObject();
    }
    j.EndArray();
    j.EndObject();
    return j.Text() + "\n";
}

} // namespace tools
