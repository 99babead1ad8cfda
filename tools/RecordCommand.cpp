/*
 * Records from one analyzer into a capture file until the duration ends, a signal arrives, or the
 * analyzer or the writer reports trouble. The options are checked first, then the analyzer is
 * created, the file opened and the recording started, with the elements passing through a chain of
 * the file writer and the statistics. The main thread meanwhile only waits on the RecordSession
 * and redraws the progress line. Stopping comes before the final figures are read, and these also
 * decide the exit code.
 */
#include <chrono>
#include <climits>
#include <exception>
#include <optional>
#include <unistd.h>

#include "app/SystemAnalyzers.h"
#include "capture/CaptureFileWriter.h"
#include "hw/common/CPnpException.h"
#include "hw/meridian/MeridianB2AnalyzerFactory.h"
#include "hw/meridian/MeridianB6AnalyzerFactory.h"
#include "platform/DecimalNumber.h"
#include "platform/TextEncoding.h"
#include "tools/BusStatistics.h"
#include "tools/CaptureTool.h"
#include "tools/RecordProgress.h"
#include "tools/RecordSession.h"
#include "tools/SimulatedUnits.h"
#include "tools/SubCommands.h"
#include "tools/ToolArguments.h"
#include "tools/ToolUsage.h"
#include "usbdk/AnalyzerRegistry.h"
#include "usbdk/UsbElementSinkChain.h"

namespace tools {

namespace {

constexpr OptionRule RecordRules[] = {
    {"help", 'h', false, true}, {"write", 'w', true, false},     {"analyzer", '\0', true, false},
    {"unit", '\0', true, true}, {"duration", '\0', true, false},
};

// The longest --duration: about eleven days, as the program's --quit-after.
constexpr double MaximumDurationSeconds = 1e6;

struct RecordOptions {
    std::string path;
    // Index into the enumerated list; without --analyzer the first line is taken.
    std::size_t analyzer = 0;
    std::vector<std::string> units;
    std::optional<double> durationSeconds;
};

// The checked options, or the usage error.
std::optional<RecordOptions> CheckOptions(const ParsedArguments& parsed, std::string& error) {
    // Checks in a fixed order and reports the first fault only. Whether the analyzer number exists
    // is left to RunRecord, since the list is not known yet.
    RecordOptions options;
    if (!parsed.positionals.empty()) {
        error = "unexpected argument '" + parsed.positionals[0] + "'";
        return std::nullopt;
    }
    const std::string* path = parsed.Value("write");
    if (path == nullptr || path->empty()) {
        error =
            path == nullptr ? "-w FILE is required: where to record to" : "-w needs a file name";
        return std::nullopt;
    }
    options.path = *path;
    // The INT_MAX limit keeps the number within what the cast to size_t below can hold.
    if (const std::string* line = parsed.Value("analyzer")) {
        const auto number = platform::ParseDecimal(*line, INT_MAX);
        if (!number) {
            error = "--analyzer needs a line number (0, 1, ...), not \"" + *line + "\"";
            return std::nullopt;
        }
        options.analyzer = static_cast<std::size_t>(*number);
    }
    if (const std::string* duration = parsed.Value("duration")) {
        const auto seconds = platform::ParseDecimalFraction(*duration);
        // Zero is refused as well, so a duration that is present is always positive; no limit at
        // all is expressed by leaving the option out.
        if (!seconds || *seconds <= 0 || *seconds > MaximumDurationSeconds) {
            error = "--duration needs a number of seconds above 0 (such as 3 or 0.5, at most "
                    "1000000), not \"" +
                    *duration + "\"";
            return std::nullopt;
        }
        options.durationSeconds = *seconds;
    }
    options.units = parsed.Values("unit");
    // An empty message means the units are acceptable, so the error string doubles as the result.
    error = SimulatedUnits::Check(options.units);
    if (!error.empty()) {
        return std::nullopt;
    }
    return options;
}

// Families B and C have capture memory of their own, whose fill level GetBufferUsage reads.
bool HasCaptureMemory(const usbdk::Guid& factory) {
    return factory == MeridianB2AnalyzerFactory::ClassId ||
           factory == MeridianB6AnalyzerFactory::ClassId;
}

// Holds the one reference to the analyzer.
struct AnalyzerHolder {
    // Null until an analyzer has been created; the destructor then releases it on every way out of
    // RunRecord.
    usbdk::IUsbAnalyzer* pointer = nullptr;
    ~AnalyzerHolder() {
        if (pointer != nullptr) {
            pointer->Release();
        }
    }
};

std::string Utf8(const std::wstring& text) {
    return platform::ToUtf8(text);
}

// Starts the recording as the program does; the message of a start that failed, else empty.
std::string StartRecording(usbdk::IUsbAnalyzer& analyzer, usbdk::IUsbElementSink& sink,
                           RecordSession& session) {
    const std::string unable = "Unable to start recording on this analyzer.\nPlease disconnect "
                               "and reconnect it and try again.";
    // Start failures arrive as several unrelated exception types. Wide texts and CPnpException
    // bring their own message, a standard exception is added to the general one, and a null text
    // falls back to it. Other types pass through to the caller.
    try {
        analyzer.StartRecording(&sink, &RecordSession::AnalyzerReport, &session);
    } catch (const std::wstring& text) {
        return Utf8(text);
    } catch (const wchar_t* text) {
        return text != nullptr ? Utf8(text) : unable;
    } catch (const std::exception& e) {
        return unable + " (" + e.what() + ")";
    } catch (const CPnpException& failure) {
        return Utf8(failure.GetMessageText());
    }
    return {};
}

} // namespace

int RunRecord(std::span<const std::string> arguments, std::FILE* out, std::FILE* err) {
    const ParsedArguments parsed = ParseArguments(arguments, RecordRules);
    if (!parsed.error.empty()) {
        return UsageError(err, "record", parsed.error);
    }
    if (parsed.Has("help")) {
        std::fputs(RecordHelp().c_str(), out);
        return ExitSuccess;
    }
    std::string error;
    const std::optional<RecordOptions> options = CheckOptions(parsed, error);
    if (!options) {
        return UsageError(err, "record", error);
    }

    const SimulatedUnits plugged(options->units);
    usbdk::AnalyzerRegistry registry;
    RegisterSystemFactories(registry);
    const auto descriptions = EnumerateAnalyzers(registry);
    // An empty list is let through, so that it ends in the "No analyzer found" message and not in
    // a usage error. With two lines, --analyzer 2 is refused, as the numbers start at 0.
    if (!descriptions.empty() && options->analyzer >= descriptions.size()) {
        return UsageError(err, "record",
                          "--analyzer " + std::to_string(options->analyzer) +
                              ": there is no such line; the analyzer list has " +
                              std::to_string(descriptions.size()) + " line(s)");
    }
    AnalyzerHolder analyzer;
    if (!descriptions.empty()) {
        const usbdk::AnalyzerDescription chosen = descriptions[options->analyzer];
        analyzer.pointer = registry.CreateAnalyzer(chosen.factoryClassId, chosen.devicePath);
    }
    if (analyzer.pointer == nullptr) {
        return Failure(err, "record",
                       "No analyzer found!\nPlease connect your analyzer and restart this "
                       "software.");
    }
    // The index is valid here: a non-null analyzer was created from this very entry.
    const bool showsBuffer = HasCaptureMemory(descriptions[options->analyzer].factoryClassId);

    // The writer and the analyzer both get a pointer to the session as their callback context. It
    // is declared before the writer, so it outlives it.
    RecordSession session;
    session.err = err;
    if (!session.Open()) {
        return Failure(err, "record", "cannot wait for signals: no pipe could be made");
    }
    capture::CaptureWriterOptions writerOptions;
    writerOptions.callback = &RecordSession::WriterReport;
    writerOptions.context = &session;
    capture::CaptureFileWriter writer(options->path, writerOptions);
    // The file is opened before the analyzer starts, so a path that cannot be written fails
    // without a recording having begun.
    if (!writer.Open()) {
        return Failure(err, "record", writer.Error());
    }
    BusStatistics statistics;
    usbdk::UsbElementSinkChain chain;
    chain.Add(&writer);
    chain.Add(&statistics);

    if (const std::string failure = StartRecording(*analyzer.pointer, chain, session);
        !failure.empty()) {
        writer.StopSaving(); // the file stays, valid and empty
        return Failure(err, "record", failure);
    }
    const auto started = std::chrono::steady_clock::now();
    const auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    bool failed = false;
    if (!statistics.Started()) {
        // The analyzer returned without recording (a unit in use warned so).
        Failure(err, "record", "the analyzer did not start recording; nothing was saved");
        // Only skips the loop: the stop calls and the summary below still run, and the exit code
        // becomes a failure.
        failed = true;
    }
    // The redrawn line makes sense on a terminal only; when the messages go to a file or a pipe,
    // just the summary appears.
    const bool progress = isatty(fileno(err)) != 0;
    double nextProgress = 1.0;
    // The conditions are looked at again after each wait, which lasts about a second at most, so a
    // change that does not wake the session is still noticed.
    while (!failed && !session.Interrupted() && !session.AnalyzerFailed() &&
           !session.WriterReported() && writer.IsSaving()) {
        const double now = elapsed();
        if (options->durationSeconds && now >= *options->durationSeconds) {
            break;
        }
        if (progress && now >= nextProgress) {
            RecordFigures figures = RecordFigures::Read(now, statistics, writer);
            if (showsBuffer) {
                figures.bufferPercent = analyzer.pointer->GetBufferUsage();
            }
            // Returns to the start of the line and erases what follows the new text, so a shorter
            // line leaves no remains of a longer one.
            std::fprintf(err, "\r%s\033[K", ProgressLine(figures).c_str());
            std::fflush(err);
            session.progressShown.store(true);
            // The next whole second after now: 2.3 gives 3.0. After a delay the missed seconds are
            // skipped, not drawn one after another.
            nextProgress = static_cast<double>(static_cast<long>(now)) + 1.0;
        }
        // Sleeps until the next redraw or the end of the duration, whichever is nearer. At 2.3 s
        // with a redraw due at 3.0 that is 700 ms; with a duration of 2.5 it is 200 ms.
        double wait = progress ? nextProgress - now : 1.0;
        if (options->durationSeconds) {
            wait = std::min(wait, *options->durationSeconds - now);
        }
        // Rounded to the nearest millisecond and at least 1, since a remainder of 0.3 ms would
        // otherwise round to 0.
        session.Wait(std::max(1, static_cast<int>(wait * 1000.0 + 0.5)));
    }
    analyzer.pointer->StopRecording(); // stops the chain: the writer closes the file
    writer.StopSaving();               // in case the recording never started the chain
    // Read after both stops, so the figures include what was written while the recording wound
    // down.
    const RecordFigures figures = RecordFigures::Read(elapsed(), statistics, writer);
    // The progress line has no line end of its own; without this the summary would start on it.
    if (session.progressShown.load()) {
        std::fputc('\n', err);
        session.progressShown.store(false);
    }
    std::fputs(RecordSummary(figures, options->path).c_str(), err);
    // Dropped packets alone make the run a failure, even when the file was closed without an
    // error. An interrupt or the end of the duration does not.
    failed = failed || session.AnalyzerFailed() || session.WriterReported() ||
             !writer.Error().empty() || figures.packetsDropped != 0;
    return failed ? ExitFailure : ExitSuccess;
}

} // namespace tools
