// lattice-capture record end to end: the built tool records from the demonstration analyzer and
// from simulated units, stops at --duration or at a signal, and leaves a file that the reader,
// tshark and capinfos read. (Threaded: under ThreadSanitizer the tool itself is built with it.)

#include "tests/tools/ToolRun.h"

#include "capture/CaptureFileReader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using tooltest::RunTool;
using tooltest::ToolRun;

struct FileContents {
    std::uint64_t packets = 0;
    std::uint64_t events = 0;
    capture::CaptureFormat format = capture::CaptureFormat::Pcap;
};

FileContents ReadBack(const std::string& path) {
    FileContents contents;
    auto reader = capture::CaptureFileReader::Open(path);
    contents.format = reader->Format();
    for (capture::CaptureRecord r; reader->Next(r);) {
        ++(r.kind == capture::CaptureRecord::Kind::Packet ? contents.packets : contents.events);
    }
    return contents;
}

// "Saved N packets" of the tool's summary.
long SavedPackets(const std::string& err) {
    const auto at = err.find("Saved ");
    return at == std::string::npos ? -1 : std::atol(err.c_str() + at + 6);
}

long ShellCount(const std::string& command) {
    return std::atol(tooltest::Shell(command + " | wc -l").c_str());
}

// Malformed at the link layer is a fault of the file, with one exception: Wireshark does not
// decode the extended (LPM) token, and calls the packet after an EXT token and the handshake
// after it malformed. (Malformed descriptors above the link layer are the simulated devices'
// made-up data.)
void ExpectWiresharkReadsIt(const std::string& path, long packets) {
    if (!tooltest::HaveTool(LATTICE_TSHARK) || !tooltest::HaveTool(LATTICE_CAPINFOS)) {
        return;
    }
    EXPECT_EQ(tooltest::CapinfosCount(path), packets);
    const std::string tshark = std::string(LATTICE_TSHARK) + " -r '" + path + "'";
    // tshark lists the pcapng event blocks as frames of their own: count the USB packets.
    EXPECT_EQ(ShellCount(tshark + " -Y usbll"), packets);
    const long extTokens = ShellCount(tshark + " -Y 'usbll.pid == 0xf0'");
    EXPECT_EQ(ShellCount(tshark + " -Y '_ws.malformed && !usb'"), 2 * extTokens);
}

struct RecordCase {
    const char* name;
    std::vector<std::string> arguments; // before -w
    const char* extension;
    friend void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }
};

class RecordTest : public ::testing::TestWithParam<RecordCase> {};

TEST_P(RecordTest, DurationStopsItAndLeavesAFileEveryReaderReads) {
    const RecordCase& c = GetParam();
    const std::string path = tooltest::OutputPath(std::string("record_") + c.name + c.extension);
    std::filesystem::remove(path);
    std::vector<std::string> arguments = {"record"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    arguments.insert(arguments.end(), {"--duration", "1", "-w", path});

    const auto started = std::chrono::steady_clock::now();
    const ToolRun run = RunTool(std::string("record_") + c.name, arguments);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_GE(seconds, 1.0);
    EXPECT_LT(seconds, 30.0);
    EXPECT_NE(run.err.find("Recorded "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("; 0 packets dropped."), std::string::npos) << run.err;

    const FileContents contents = ReadBack(path);
    // A loaded machine slows the simulated units down: a few packets are enough to check.
    EXPECT_GT(contents.packets, 10u);
    EXPECT_EQ(static_cast<long>(contents.packets), SavedPackets(run.err));
    if (std::string(c.extension) == ".pcapng") {
        EXPECT_EQ(contents.format, capture::CaptureFormat::Pcapng);
        EXPECT_GE(contents.events, 1u) << "the capture-start event";
    } else {
        EXPECT_EQ(contents.format, capture::CaptureFormat::Pcap);
    }
    ExpectWiresharkReadsIt(path, static_cast<long>(contents.packets));

    // The tool's own summary of the file agrees with what the recording saved.
    const ToolRun stats = RunTool(std::string("record_stats_") + c.name, {"stats", "--json", path});
    ASSERT_EQ(stats.exitCode, 0) << stats.err;
    EXPECT_NE(stats.out.find("\"packets\":" + std::to_string(contents.packets) + ","),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Analyzers, RecordTest,
    ::testing::Values(
        RecordCase{"demo_pcapng", {}, ".pcapng"}, RecordCase{"demo_pcap", {}, ".pcap"},
        RecordCase{"b2_fast_pcapng", {"--unit", "meridian-b2:pacing=fast"}, ".pcapng"},
        RecordCase{"b2_fast_pcap", {"--unit", "meridian-b2:pacing=fast"}, ".PCAP"},
        RecordCase{
            "a1_mouse_pcapng",
            {"--unit", "kestrel-a1:scenario=full-speed-mouse,pacing=fast", "--analyzer", "0"},
            ".pcapng"}),
    [](const auto& info) { return std::string(info.param.name); });

struct SignalCase {
    const char* name;
    int signal;
    friend void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }
};

class SignalTest : public ::testing::TestWithParam<SignalCase> {};

// A light scenario on the wall clock: a loaded machine (or a sanitizer) must not overflow the
// unit's capture memory, which would end the run with exit code 1 before the signal.
TEST_P(SignalTest, StopsCleanlyAndClosesTheFile) {
    const SignalCase& c = GetParam();
    const std::string path = tooltest::OutputPath(std::string("signal_") + c.name + ".pcapng");
    std::filesystem::remove(path);
    tooltest::ToolProcess process(
        std::string("signal_") + c.name,
        {"record", "--unit", "meridian-b2:pacing=realtime,scenario=full-speed-mouse", "-w", path});
    ASSERT_TRUE(process.Started());
    std::this_thread::sleep_for(std::chrono::seconds(2));
    process.Signal(c.signal);
    const ToolRun run = process.Wait();
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("Recorded "), std::string::npos) << run.err;
    const FileContents contents = ReadBack(path);
    EXPECT_GT(contents.packets, 0u);
    EXPECT_EQ(static_cast<long>(contents.packets), SavedPackets(run.err));
    ExpectWiresharkReadsIt(path, static_cast<long>(contents.packets));
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalTest,
                         ::testing::Values(SignalCase{"sigint", SIGINT},
                                           SignalCase{"sigterm", SIGTERM}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FailureCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* message; // part of stderr
    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

class RecordFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(RecordFailureTest, EndsWithExitCodeOneAndTheAnalyzersMessage) {
    const FailureCase& c = GetParam();
    std::vector<std::string> arguments = {"record"};
    const std::string path = tooltest::OutputPath(std::string("failure_") + c.name + ".pcapng");
    std::filesystem::remove(path);
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    for (std::string& word : arguments) {
        if (word == "OUT") {
            word = path;
        }
    }
    const auto started = std::chrono::steady_clock::now();
    const ToolRun run = RunTool(std::string("failure_") + c.name, arguments);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_LT(seconds, 20.0) << "a failure ends the run, not the duration";
}

INSTANTIATE_TEST_SUITE_P(
    Table, RecordFailureTest,
    ::testing::Values(
        // The driver check refuses the version: the recording cannot start.
        FailureCase{"old_driver",
                    {"--unit", "meridian-b2:driver=1.0.0.0", "-w", "OUT", "--duration", "30"},
                    "Unable to start recording on this analyzer."},
        // A unit on the same host controller as the device: the program's status text.
        FailureCase{"same_host",
                    {"--unit", "meridian-b2:samehost=1", "-w", "OUT", "--duration", "30"},
                    "Analyzer and device connected on the same host controller. Please read the "
                    "user manual for more information."},
        // A capture memory too small for the bus: the overflow text.
        FailureCase{"overflow",
                    {"--unit", "meridian-b2:capacity=4096", "-w", "OUT", "--duration", "30"},
                    "An overflow occured before all data was read."},
        // Another program holds the unit: its warning, and nothing is recorded.
        FailureCase{"unit_in_use",
                    {"--unit", "meridian-b6:token=5", "-w", "OUT", "--duration", "30"},
                    "This unit is already used by another application."},
        // The file cannot be made: the file and the reason, before anything is recorded.
        FailureCase{"no_such_folder",
                    {"-w", "/nonexistent-folder/out.pcapng", "--duration", "30"},
                    "/nonexistent-folder/out.pcapng"},
        FailureCase{"directory", {"-w", "/tmp", "--duration", "30"}, "/tmp"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
