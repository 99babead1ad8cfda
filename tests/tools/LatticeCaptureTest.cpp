// lattice-capture end to end: the built tool's list, stats, help and usage errors.

#include "tests/tools/ToolRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using tooltest::RunTool;
using tooltest::ToolRun;

// --- list ---------------------------------------------------------------------------------

struct ListCase {
    // Becomes the test's suffix and, with a prefix, the name of the tool run, so two cases may not
    // share it.
    const char* name;
    std::vector<std::string> arguments;
    std::string expected; // stdout
    // Prints the case as its name in GoogleTest's messages instead of a dump of its bytes.
    friend void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }
};

class ListTest : public ::testing::TestWithParam<ListCase> {};

// The selection dialog lists family A, then B, then C, then the demonstration analyzer,
// each as "vendor product (serial)".
TEST_P(ListTest, PrintsTheDialogLinesWithTheirNumbers) {
    const ListCase& c = GetParam();
    // The command has to come first: an option in front of it is refused, as the
    // option_before_command case below shows.
    std::vector<std::string> arguments = {"list"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ToolRun run = RunTool(std::string("list_") + c.name, arguments);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Compared as a whole, including the tab after the number and the newline at the end of the
    // last line.
    EXPECT_EQ(run.out, c.expected);
    EXPECT_EQ(run.err, "");
}

// The second case plugs B6, B2 and A1 in that order and expects A1, B2, B6, so the numbers follow
// the families and not the command line. Its third unit also uses the --unit=VALUE form. Within
// one family the command line's order stays: X, then Y.
INSTANTIATE_TEST_SUITE_P(
    Units, ListTest,
    ::testing::Values(ListCase{"none", {}, "0\tQuillon Demonstration Analyzer (DEMO)\n"},
                      ListCase{"plugged_out_of_order",
                               {"--unit", "meridian-b6:serial=B6-9", "--unit",
                                "meridian-b2:serial=B2-0001", "--unit=kestrel-a1:serial=A1-7"},
                               "0\tQuillon USB Kestrel A1 (A1-7)\n"
                               "1\tQuillon USB Meridian B2 (B2-0001)\n"
                               "2\tQuillon USB Meridian B6 (B6-9)\n"
                               "3\tQuillon Demonstration Analyzer (DEMO)\n"},
                      ListCase{"two_of_a_family",
                               {"--unit", "meridian-b2:serial=X", "--unit", "meridian-b2:serial=Y"},
                               "0\tQuillon USB Meridian B2 (X)\n"
                               "1\tQuillon USB Meridian B2 (Y)\n"
                               "2\tQuillon Demonstration Analyzer (DEMO)\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- usage errors -------------------------------------------------------------------------

struct UsageCase {
    const char* name;
    // The whole command line, command included. A word that is exactly OUT is replaced by the
    // case's own output path.
    std::vector<std::string> arguments;
    const char* message; // part of stderr
    friend void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }
};

class UsageTest : public ::testing::TestWithParam<UsageCase> {};

TEST_P(UsageTest, EndsWithExitCodeTwoAndSaysWhy) {
    const UsageCase& c = GetParam();
    const std::string out = tooltest::OutputPath(std::string("usage_") + c.name + ".pcapng");
    // A file left by an earlier run would make the check at the end of the test fail.
    std::filesystem::remove(out);
    // A copy, because the parameter is const and the OUT words are rewritten in place.
    std::vector<std::string> arguments = c.arguments;
    for (std::string& word : arguments) {
        if (word == "OUT") {
            word = out;
        }
    }
    const ToolRun run = RunTool(std::string("usage_") + c.name, arguments);
    // 2 stands for a command line that was refused; a run that starts and then fails, as in
    // BadFileTest, ends with 1.
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("--help"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    // This matters most for a line such as record_two_files, where a valid -w OUT comes before the
    // mistake: the whole line has to be checked before the output is created.
    EXPECT_FALSE(std::filesystem::exists(out)) << "a refused command line made a file";
}

INSTANTIATE_TEST_SUITE_P(
    Table, UsageTest,
    ::testing::Values(
        UsageCase{"no_command", {}, "no command given"},
        UsageCase{"unknown_command", {"replay"}, "unknown command 'replay'"},
        UsageCase{"option_before_command", {"--unit", "x"}, "unknown option '--unit'"},
        UsageCase{"unknown_option", {"list", "--colour"}, "unknown option '--colour'"},
        UsageCase{"list_argument", {"list", "extra"}, "unexpected argument 'extra'"},
        UsageCase{"list_bad_unit", {"list", "--unit", "meridian-b9"}, "meridian-b9"},
        UsageCase{"list_unit_without_value", {"list", "--unit"}, "needs a value"},
        UsageCase{"record_without_file", {"record", "--duration", "1"}, "-w FILE is required"},
        UsageCase{"record_empty_file", {"record", "-w", ""}, "-w needs a file name"},
        UsageCase{"record_two_files",
                  {"record", "-w", "OUT", "--write", "b.pcap"},
                  "'--write' may be given only once"},
        UsageCase{"record_negative_duration",
                  {"record", "-w", "OUT", "--duration", "-1"},
                  "--duration needs a number of seconds"},
        UsageCase{"record_zero_duration",
                  {"record", "-w", "OUT", "--duration", "0"},
                  "--duration needs a number of seconds"},
        UsageCase{"record_exponent_duration",
                  {"record", "-w", "OUT", "--duration", "1e3"},
                  "--duration needs a number of seconds"},
        UsageCase{"record_duration_twice",
                  {"record", "-w", "OUT", "--duration", "1", "--duration", "2"},
                  "'--duration' may be given only once"},
        UsageCase{"record_hex_analyzer",
                  {"record", "-w", "OUT", "--analyzer", "0x1"},
                  "--analyzer needs a line number"},
        UsageCase{"record_signed_analyzer",
                  {"record", "-w", "OUT", "--analyzer", "+0"},
                  "--analyzer needs a line number"},
        UsageCase{"record_analyzer_out_of_list",
                  {"record", "-w", "OUT", "--analyzer", "1"},
                  "there is no such line; the analyzer list has 1 line(s)"},
        UsageCase{"record_unit_key_twice",
                  {"record", "-w", "OUT", "--unit", "meridian-b2:seed=1,seed=2"},
                  "seed"},
        UsageCase{"record_argument", {"record", "-w", "OUT", "more"}, "unexpected argument"},
        UsageCase{"stats_no_file", {"stats"}, "no capture file given"},
        UsageCase{"stats_two_files", {"stats", "a.pcap", "b.pcap"}, "one capture file"},
        UsageCase{"stats_bad_speed",
                  {"stats", "--speed", "super", "a.pcap"},
                  "--speed needs low, full or high"},
        UsageCase{"stats_json_twice",
                  {"stats", "--json", "--json", "a.pcap"},
                  "'--json' may be given only once"},
        UsageCase{"stats_flag_with_value", {"stats", "--json=yes", "a.pcap"}, "takes no value"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- help and version ---------------------------------------------------------------------

TEST(HelpTest, ToolHelpNamesEveryOptionOfEveryCommand) {
    const ToolRun run = RunTool("help", {"--help"});
    ASSERT_EQ(run.exitCode, 0);
    for (const char* option : {"list", "record", "stats", "--unit", "-w, --write", "--analyzer",
                               "--duration", "--json", "--speed", "--help", "--version"}) {
        EXPECT_NE(run.out.find(option), std::string::npos) << option;
    }
    // Every option a command's own help names is in the tool's help (the manual page is made
    // from it).
    for (const char* command : {"list", "record", "stats"}) {
        const ToolRun own = RunTool(std::string("help_") + command, {command, "--help"});
        ASSERT_EQ(own.exitCode, 0) << command;
        // Also pins the start of the output: the usage line comes first, with nothing printed
        // before it.
        EXPECT_EQ(own.out.rfind(std::string("Usage: lattice-capture ") + command, 0), 0u);
        // Walks through the command's help from one "--" to the next. The search goes on right
        // behind the two dashes, so a single hyphen inside an option name does not start a new
        // match.
        for (std::size_t at = own.out.find("--"); at != std::string::npos;
             at = own.out.find("--", at + 2)) {
            std::size_t end = at + 2;
            // Extends the name over letters, digits and hyphens, so "--unit VALUE" gives "--unit".
            // The size check comes first because the help may end in an option name, and the cast
            // is needed because std::isalnum is undefined for negative char values.
            while (
                end < own.out.size() &&
                (std::isalnum(static_cast<unsigned char>(own.out[end])) || own.out[end] == '-')) {
                ++end;
            }
            const std::string option = own.out.substr(at, end - at);
            EXPECT_NE(run.out.find(option), std::string::npos) << command << " " << option;
        }
    }
}

TEST(HelpTest, VersionIsOneLine) {
    const ToolRun run = RunTool("version", {"--version"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out.rfind("lattice-capture ", 0), 0u);
    // The first newline has to be the last character. On empty output both sides would be npos and
    // agree, so the prefix check before this one is what rules that case out.
    EXPECT_EQ(run.out.find('\n'), run.out.size() - 1);
}

// --- stats of the shared captures ----------------------------------------------------------

// The expected figures come from Wireshark's tools, run by hand on each file:
//   records: capinfos -c FILE (packet records, including zero-length and text-event ones)
//   naks:    tshark -r FILE -Y 'usbll.pid == 0x5a' | wc -l
//   crc:     tshark -r FILE -Y 'usbll.crc5.status == 0 || usbll.crc16.status == 0' | wc -l
// and the speed from the README of the captures.
struct CaptureCase {
    // Names the file below LATTICE_CAPTURES_DIR and is also part of the run names, so each file is
    // listed once.
    const char* file;
    long records;
    long naks;
    long crcErrors;
    // Null where no speed is checked; the tests have to test for that before building a string
    // from it.
    const char* speed;
    friend void PrintTo(const CaptureCase& c, std::ostream* os) { *os << c.file; }
};

// A new capture needs just a row here, with figures taken by the commands above and not copied
// from the tool's own output, which would make the comparison empty.
const CaptureCase SharedCaptures[] = {
    {"bad-crcs.pcap", 6, 1, 3, nullptr},
    {"double-setup.pcap", 4, 0, 0, nullptr},
    {"hackrf-connect.pcap", 909, 4, 0, "high"},
    {"ksolti-core-enum.pcap", 212, 14, 0, "full"},
    {"mouse.pcap", 2182, 780, 0, nullptr},
    {"split-enum.pcap", 1924, 47, 0, "high"},
    {"split-nyet.pcap", 690, 20, 0, "high"},
    {"ls-keepalive-divided-transaction.pcapng", 153, 0, 0, "low"},
    {"usb-fs-vcp.pcapng", 572, 193, 0, "full"},
};

class SharedCaptureTest : public ::testing::TestWithParam<CaptureCase> {
protected:
    // The std::string around the macro is needed: two string literals cannot be joined with +.
    std::string Path() const { return std::string(LATTICE_CAPTURES_DIR) + "/" + GetParam().file; }
    void SetUp() override {
        // A skip in SetUp keeps the test body from running. Just the directory is checked, so a
        // single file missing from it makes its tests fail instead of being skipped.
        if (!std::filesystem::is_directory(LATTICE_CAPTURES_DIR)) {
            GTEST_SKIP() << "no shared captures at " << LATTICE_CAPTURES_DIR;
        }
    }
};

// Pulls one number out of the --json output with Python's json module, which also proves the
// output is valid JSON.
long JsonNumber(const std::string& jsonFile, const std::string& expression) {
    const std::string script = jsonFile + ".py";
    // The stream is a temporary that is closed at the end of this statement, so the script is
    // complete on disk before python3 reads it. The expression is pasted into print() and sees the
    // parsed document as d.
    std::ofstream(script) << "import json, sys\nd = json.load(open(sys.argv[1]))\nprint("
                          << expression << ")\n";
    const std::string text = tooltest::Shell("python3 '" + script + "' '" + jsonFile + "'");
    // No output, as after a Python error, gives -1, which none of the expected values equals. atol
    // reads leading digits and would turn "True" into 0, so callers wrap conditions in int(...) to
    // get 1 or 0.
    return text.empty() ? -1 : std::atol(text.c_str());
}

TEST_P(SharedCaptureTest, TextSummaryShowsTheCounts) {
    const CaptureCase& c = GetParam();
    const ToolRun run = RunTool(std::string("stats_") + c.file, {"stats", Path()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("File:          " + Path() + "\n"), std::string::npos);
    // The leading space keeps a longer number from matching: with 3 expected, "13 CRC," does not
    // contain " 3 CRC,".
    EXPECT_NE(run.out.find(" " + std::to_string(c.crcErrors) + " CRC,"), std::string::npos)
        << run.out;
    if (c.speed != nullptr) {
        // The " (" ends the speed's name; the reason for the speed follows in the parentheses, as
        // in "high (high speed as asked)".
        EXPECT_NE(run.out.find(std::string("Speed:         ") + c.speed + " ("), std::string::npos)
            << run.out;
    }
    EXPECT_NE(run.out.find("Endpoints:\n"), std::string::npos);
}

TEST_P(SharedCaptureTest, JsonHoldsTheSameCounts) {
    const CaptureCase& c = GetParam();
    // The run's name has to agree with the path built from it below, because the JSON is read from
    // the file that RunTool leaves as that name plus ".out".
    const ToolRun run = RunTool(std::string("json_") + c.file, {"stats", "--json", Path()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string json = tooltest::OutputPath(std::string("json_") + c.file + ".out");
    // Every packet record as libpcap counts it: USB packets, zero-length records, text
    // events and skipped records (custom event blocks are no packet records).
    EXPECT_EQ(JsonNumber(json, "d['records']['packets'] + d['records']['empty'] + "
                               "d['records']['text_events'] + d['records']['skipped']"),
              c.records);
    EXPECT_EQ(JsonNumber(json, "sum(k['nak'] for k in d['transactions']['by_kind'].values())"),
              c.naks);
    // The same NAKs grouped by endpoint instead of by kind. Both sums have to reach the table's
    // figure, 780 for mouse.pcap, so a NAK missing from one of the groupings shows up.
    EXPECT_EQ(JsonNumber(json, "sum(e['naks'] for e in d['endpoints'])"), c.naks);
    EXPECT_EQ(JsonNumber(json, "d['errors']['crc']"), c.crcErrors);
    if (c.speed != nullptr) {
        EXPECT_EQ(JsonNumber(json, "int(d['speed']['name'] == '" + std::string(c.speed) + "')"), 1);
    }
    // The shares are fractions of the capture's time.
    EXPECT_EQ(JsonNumber(json, "int(all(0 <= v <= 1 for v in d['bus_time_share'].values()))"), 1);
}

INSTANTIATE_TEST_SUITE_P(Files, SharedCaptureTest, ::testing::ValuesIn(SharedCaptures),
                         [](const auto& info) {
                             // GoogleTest accepts letters, digits and underscores in a suffix, so
                             // "bad-crcs.pcap" becomes "bad_crcs_pcap". File names that differ
                             // just in punctuation would collide here.
                             std::string name = info.param.file;
                             for (char& ch : name) {
                                 ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             }
                             return name;
                         });

TEST(StatsTest, SpeedOverrideIsTheSpeedShown) {
    const std::string path = std::string(LATTICE_CAPTURES_DIR) + "/ksolti-core-enum.pcap";
    // A plain TEST does not run the fixture's SetUp, so it has to look for its capture itself.
    if (!std::filesystem::exists(path)) {
        GTEST_SKIP() << "no shared captures";
    }
    // The table lists this capture as full speed, so "high" in the summary can come only from the
    // option.
    const ToolRun run = RunTool("stats_override", {"stats", "--speed", "high", path});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("Speed:         high (high speed as asked)"), std::string::npos)
        << run.out;
}

// --- stats of files it cannot read ---------------------------------------------------------

struct BadFileCase {
    // More than a label: the test compares it with "directory" and "fifo" to decide what to
    // create, so renaming those rows changes what they test.
    const char* name;
    const char* content; // null: the path is made otherwise (see the test)
    const char* reason;  // part of stderr
    friend void PrintTo(const BadFileCase& c, std::ostream* os) { *os << c.name; }
};

class BadFileTest : public ::testing::TestWithParam<BadFileCase> {};

TEST_P(BadFileTest, EndsWithExitCodeOneNamingTheFile) {
    const BadFileCase& c = GetParam();
    const std::string path = tooltest::OutputPath(std::string("bad_") + c.name);
    // Clears what an interrupted run left behind. mkfifo fails on a path that exists, and
    // remove_all also takes a directory with its contents.
    std::filesystem::remove_all(path);
    if (std::string(c.name) == "directory") {
        std::filesystem::create_directory(path);
    } else if (std::string(c.name) == "fifo") {
        // ASSERT, because without the FIFO the tool would report a missing file and the failure
        // would point at the wrong cause.
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    } else if (c.content != nullptr) {
        // Written up to the first NUL, since content is a C string, so a row cannot hold a zero
        // byte. The temporary stream is closed before the tool starts.
        std::ofstream(path, std::ios::binary) << c.content;
    }
    const ToolRun run = RunTool(std::string("bad_") + c.name, {"stats", path});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find(path), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    // The error goes to stderr alone, so a reader of stdout gets nothing instead of half a
    // summary.
    EXPECT_EQ(run.out, "");
    // Also reached when an EXPECT above fails, so that no FIFO stays behind to block a program
    // that opens it.
    std::filesystem::remove_all(path);
}

// The cut_header row has 5 bytes of a 24-byte pcap file header: enough to recognise the format,
// too few to read it, hence "truncated" and not "not a pcap or pcapng".
INSTANTIATE_TEST_SUITE_P(
    Table, BadFileTest,
    ::testing::Values(BadFileCase{"missing", nullptr, "No such file or directory"},
                      BadFileCase{"directory", nullptr, "is a directory"},
                      // A FIFO is refused at once, never waited on (no writer ever comes).
                      BadFileCase{"fifo", nullptr, "is not a regular file"},
                      BadFileCase{"empty", "", "empty file"},
                      BadFileCase{"text", "this is not a capture file\n", "not a pcap or pcapng"},
                      // The magic number of a pcap file and one byte more.
                      BadFileCase{"cut_header", "\xd4\xc3\xb2\xa1\x02", "truncated"}),
    [](const auto& info) { return std::string(info.param.name); });

// A file cut in the middle of a record: the summary of what came before, then the damage.
TEST(StatsTest, DamagedFileIsSummarisedUpToTheDamage) {
    const std::string source = std::string(LATTICE_CAPTURES_DIR) + "/split-nyet.pcap";
    if (!std::filesystem::exists(source)) {
        GTEST_SKIP() << "no shared captures";
    }
    const std::string path = tooltest::OutputPath("cut-split-nyet.pcap");
    const std::string whole = tooltest::ReadText(source);
    // Half of the bytes, not half of the records, so the number of whole records left depends on
    // their sizes.
    std::ofstream(path, std::ios::binary) << whole.substr(0, whole.size() / 2);
    const ToolRun run = RunTool("stats_cut", {"stats", "--json", path});
    // Damage still gives exit code 1, although the summary is written to stdout; a script has to
    // look at both.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find(path), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("at byte "), std::string::npos) << run.err;
    const std::string json = tooltest::OutputPath("stats_cut.out");
    const long packets = JsonNumber(json, "d['records']['packets']");
    // Loose bounds around the half: 690 is the record count of the uncut file in SharedCaptures.
    // The -1 that JsonNumber returns on failure falls below the lower one.
    EXPECT_GT(packets, 100);
    EXPECT_LT(packets, 690);
    // The JSON reports the damage too, so a program that reads just stdout can tell that the
    // counts are partial.
    EXPECT_EQ(JsonNumber(json, "int(len(d['damage']) > 0)"), 1);
}

} // namespace
