// Runs the lattice program with --save (offscreen) and checks the files it leaves with the
// capture reader, capinfos and tshark, and that the program replays them (--open).

#include "capture/CaptureFileReader.h"

#include <gtest/gtest.h>

#include "tests/e2e/LatticeProgram.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace {

using e2e::ProgramRun;
using e2e::RunLattice;

// Gives the path of an output file after deleting what an earlier run left there, so a file found
// later was written by the current run. A path that does not exist yet is no error for remove.
std::string Output(const std::string& name) {
    const std::string path = std::string(LATTICE_E2E_OUTPUT) + "/" + name;
    std::filesystem::remove(path);
    return path;
}

// Counts the lines a shell command prints, by piping it through wc. Its error output is dropped,
// and a command that fails without printing counts as 0, as does a pipe that cannot be opened,
// because atol turns the empty text into 0.
long Count(const std::string& command) {
    std::string out;
    if (std::FILE* pipe = popen((command + " 2>/dev/null | wc -l").c_str(), "r")) {
        char buffer[64];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            out += buffer;
        }
        pclose(pipe);
    }
    return std::atol(out.c_str());
}

struct SaveCase {
    const char* name;
    const char* arguments; // the analyzer
    const char* file;
    // GoogleTest finds this overload by argument-dependent lookup and prints the case's name
    // instead of the raw bytes of the struct.
    friend void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }
};

class SaveRecordingRun : public ::testing::TestWithParam<SaveCase> {};

TEST_P(SaveRecordingRun, LeavesAFileThatWiresharkAndTheProgramRead) {
    const SaveCase& c = GetParam();
    const std::string path = Output(c.file);
    const ProgramRun run =
        RunLattice(std::string("save_") + c.name,
                   std::string(c.arguments) + " --quit-after 1.5 --save '" + path + "'");
    ASSERT_EQ(run.exitCode, 0) << run.err;

    auto reader = capture::CaptureFileReader::Open(path);
    const bool pcapng = reader->Format() == capture::CaptureFormat::Pcapng;
    EXPECT_EQ(pcapng, std::string(c.file).ends_with(".pcapng"));
    long packets = 0;
    long events = 0;
    for (capture::CaptureRecord r; reader->Next(r);) {
        // The conditional yields one of the two counters itself, so the increment lands on it;
        // every record that is not a packet counts as an event.
        ++(r.kind == capture::CaptureRecord::Kind::Packet ? packets : events);
    }
    EXPECT_GT(packets, 10);
    if (pcapng) {
        EXPECT_GE(events, 1) << "the capture-start event";
    }
    const std::string tshark = std::string("tshark -r '") + path + "'";
    // The shell prints one line for a tshark it can find and none otherwise, so machines without
    // it skip these checks and still test the reader and the replay.
    if (Count("command -v tshark") > 0) {
        EXPECT_EQ(Count(tshark + " -Y usbll"), packets);
        // Wireshark calls the two packets after an (undecoded) EXT token malformed.
        EXPECT_EQ(Count(tshark + " -Y '_ws.malformed && !usb'"),
                  2 * Count(tshark + " -Y 'usbll.pid == 0xf0'"));
    }

    // The program plays its own file.
    const ProgramRun replay =
        RunLattice(std::string("replay_") + c.name, "--open '" + path + "' --quit-after 1");
    EXPECT_EQ(replay.exitCode, 0) << replay.err;
}

INSTANTIATE_TEST_SUITE_P(
    Analyzers, SaveRecordingRun,
    ::testing::Values(SaveCase{"demo_pcapng", "--analyzer 0", "program-demo.pcapng"},
                      SaveCase{"demo_pcap", "--analyzer 0", "program-demo.pcap"},
                      SaveCase{"b2_pcapng", "--unit meridian-b2:pacing=fast --analyzer 0",
                               "program-b2.pcapng"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SaveRecordingRunFailure, AFileThatCannotBeMadeIsNamedAndTheRunEndsWithExitCodeOne) {
    const ProgramRun run = RunLattice("save_missing_folder",
                                      "--analyzer 0 --quit-after 1 --save /nonexistent/x.pcapng");
    // The run still lasts its time after the save fails, so the exit code is what tells a script
    // about the lost file.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("/nonexistent/x.pcapng"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("No such file or directory"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("The recording goes on without saving."), std::string::npos) << run.err;
}

TEST(SaveRecordingRunFailure, BadSaveOptionsAreUsageErrors) {
    // An empty file name and a repeated option. Neither line has --quit-after, so a program that
    // accepted one would run into the helper's timeout and return 124 instead of 2.
    for (const char* arguments :
         {"--analyzer 0 --save ''", "--analyzer 0 --save a.pcap --save b.pcap"}) {
        const ProgramRun run = RunLattice("save_usage", arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments << ": " << run.err;
        EXPECT_NE(run.err.find("--save"), std::string::npos) << run.err;
    }
}

} // namespace
