/*
 * Verifies how trigger configuration text turns into record bytes, and what loading does when the
 * file is missing, too big or no regular file. ReadText runs a string through
 * ReadTriggerConfiguration on top of the defaults, and the table of cases compares the complete
 * record, as bytes, with the defaults plus the listed changes. The path tests write real files in
 * a directory of their own and call LoadTriggerConfigurationFile, which fills the record it is
 * given and resets the global CurrentTriggerConfiguration. That global is shared state, so the
 * fixture saves it before each test and puts it back afterwards.
 */
#include "hw/trigger/TriggerConfigurationFile.h"
#include "hw/trigger/TriggerFileReader.h"

#include "tests/hw/trigger/TriggerTestSupport.h"
#include "tests/platform/HostilePaths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// Starts from the defaults because reading only changes the fields its lines name; refused input
// therefore comes back as the plain default record.
TriggerConfiguration ReadText(const std::string& text) {
    TriggerConfiguration record = DefaultTriggerConfiguration();
    std::istringstream in(text);
    ReadTriggerConfiguration(in, record);
    return record;
}

// One text and the record bytes it should change, as pairs of offset and value; bytes that are not
// listed must keep their defaults. Copying a FileCase does not copy the array behind its
// initializer_list, so cases have to come from an object that lasts as long as the tests, as
// kFileCases does.
struct FileCase {
    const char* name;
    const char* lines; // after the header line
    std::initializer_list<ByteAt> expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name when a test fails,
// instead of dumping the bytes of the struct.
void PrintTo(const FileCase& c, std::ostream* os) {
    *os << c.name;
}

// Fields share bytes, so an expected value may combine several. In FrameCrcKeepsNumber, 1027 is
// 0x403: byte 1 takes 0x03, and byte 2 takes the remaining 4, plus 1 << 3 for "Equal" and 2 << 6
// for an invalid CRC, which gives 0x8C. Numbers that are too large are capped first: 5000 becomes
// 2047, leaving 0xFF in byte 1 and 7 in the low bits of byte 2. Repeated lines differ by item:
// token PIDs and counter events only gain bits, while a later line replaces the endpoint type or
// clears the device address.
const FileCase kFileCases[] = {
    {"NoItems", "", {}},
    {"RecordingDisabled",
     "Configuration:=Recording:=x:=Initial Recording State:=Disabled\n",
     {{58, 0x01}}},
    {"MissingFreeWordShiftsFields",
     "Configuration:=Recording:=Initial Recording State:=Disabled\n",
     {}},
    {"EmptyLineEndsParsing",
     "External Events:=Token Packets:=x:=Token IN PID:=Match\n\n"
     "Configuration:=Recording:=x:=Initial Recording State:=Disabled\n",
     {{8, 0x01}}},
    {"BlankLineIsNotEmpty",
     "   \nConfiguration:=Recording:=x:=Initial Recording State:=Disabled\n",
     {{58, 0x01}}},
    {"SpaceAroundSeparatorIgnoresLine",
     "Configuration := Recording:=x:=Initial Recording State:=Disabled\n"
     "Configuration:=Recording :=x:=Initial Recording State:=Disabled\n",
     {}},
    {"SectionAndGroupAreCaseSensitive",
     "configuration:=Recording:=x:=Initial Recording State:=Disabled\n"
     "Configuration:=recording:=x:=Initial Recording State:=Disabled\n",
     {}},
    {"SeparatorRunsAndTrailingFields",
     "  :Configuration=:Recording::x==Initial Recording State:=Disabled:=more:=fields  \n",
     {{58, 0x01}}},
    {"CounterEventMasksAccumulate",
     "Counters:=Counter 1:=x:=Event:=Token Packet Event\n"
     "Counters:=Counter 1:=x:=Event:=Data Packet Event\n",
     {{54, 0x18}}},
    {"CounterMatchValueCapped",
     "Counters:=Counter 0:=x:=Counter Match Value:=70000\n",
     {{48, 0xFF}, {49, 0xFF}}},
    {"CounterMatchValueNegativeKeepsLowBits",
     "Counters:=Counter 1:=x:=Counter Match Value:=-2\n",
     {{50, 0xFE}, {51, 0xFF}}},
    {"CounterMatchValueLeadingDigits",
     "Counters:=Counter 0:=x:=Counter Match Value: 258abc\n",
     {{48, 0x02}, {49, 0x01}}},
    {"SequencerEventAndMask",
     "Sequencers:=Sequencer 2:=x:=2nd event:=Counter 0 Event\n",
     {{32, 0x8F}, {33, 0xFF}, {40, 0x00}, {41, 0x01}}},
    {"SequencerFourthEventKey",
     "Sequencers:=Sequencer 1:=x:=4st event:=Sequencer 3 Event\n"
     "Sequencers:=Sequencer 1:=x:=4th event:=Token Packet Event\n",
     {{31, 0xDF}, {39, 0x20}}},
    {"SequencerUnknownEventStoresZero",
     "Sequencers:=Sequencer 0:=x:=1st event:=Nothing\n",
     {{28, 0xF0}}},
    {"SequencerOtherCaseOnlyAddsToMask",
     "Sequencers:=Sequencer 3:=x:=1ST EVENT:=Token Packet Event\n",
     {{42, 0x08}}},
    {"ItemNameOtherCaseChangesNothing",
     "External Events:=Packet Errors:=x:=pid error:=Match\n"
     "External Events:=Token Packets:=x:=trigger OUT:=Yes\n",
     {}},
    {"ChoiceTextsIgnoreCase",
     "External Events:=Packet Errors:=x:=PID Error:=MATCH\n"
     "External Events:=Packet Errors:=x:=Low Level Error:=match\n"
     "External Events:=Packet Errors:=x:=Low Level Error:=don't care\n",
     {{0, 0x01}}},
    {"FrameNumberCapped",
     "External Events:=Frame Packets:=x:=Frame Number:=Match if Greater than 5000\n",
     {{1, 0xFF}, {2, 0x1F}}},
    {"FrameCrcKeepsNumber",
     "External Events:=Frame Packets:=x:=Frame Number:=Match if Equal to 1027\n"
     "External Events:=Frame Packets:=x:=CRC:=Match if Invalid\n",
     {{1, 0x03}, {2, 0x8C}}},
    {"DeviceAddressDontCareClears",
     "External Events:=Token Packets:=x:=Device Address:=Match if Equal to 5\n"
     "External Events:=Token Packets:=x:=Device Address:=Don't Care\n",
     {}},
    {"NotEqualIsNotEqual",
     "External Events:=Token Packets:=x:=Device Address:=Match if Not Equal to 3\n",
     {{9, 0x03}, {11, 0x02}}},
    {"ComparisonTextIsCaseSensitive",
     "External Events:=Token Packets:=x:=Device Address:=match if equal to 1\n",
     {}},
    {"TokenEndpointAndCrcShareAByte",
     "External Events:=Token Packets:=x:=Endpoint Number:=Match if Greater than 20\n"
     "External Events:=Token Packets:=x:=CRC:=Match if Valid\n"
     "External Events:=Token Packets:=x:=Device Address:=Match if Less than 64\n",
     {{9, 0x40}, {10, 0x1F}, {11, 0x1D}}},
    {"TokenPidsOnlyAddBits",
     "External Events:=Token Packets:=x:=Token IN PID:=Match\n"
     "External Events:=Token Packets:=x:=Token IN PID:=Don't Care\n"
     "External Events:=Token Packets:=x:=Token PING PID:=Match\n",
     {{8, 0x09}}},
    {"SplitFields",
     "External Events:=Split Packets:=x:=Split Type:=Match if 1\n"
     "External Events:=Split Packets:=x:=S:=Match if 0\n"
     "External Events:=Split Packets:=x:=E:=Match if 1\n"
     "External Events:=Split Packets:=x:=CRC:=Match if Invalid\n"
     "External Events:=Split Packets:=x:=Hub Address:=Match if Less than 64\n"
     "External Events:=Split Packets:=x:=Hub Port:=Match if Equal to 200\n",
     {{3, 0xA6}, {4, 0x40}, {5, 0x7F}, {6, 0x0D}}},
    {"EndpointTypeControl",
     "External Events:=Split Packets:=x:=Endpoint Type:=Match if Control\n",
     {{7, 0x05}}},
    {"EndpointTypeBulk",
     "External Events:=Split Packets:=x:=Endpoint Type:=Match if Bulk\n",
     {{7, 0x09}}},
    {"EndpointTypeInterrupt",
     "External Events:=Split Packets:=x:=Endpoint Type:=Match if Interrupt\n",
     {{7, 0x0A}}},
    {"EndpointTypeIsochronous",
     "External Events:=Split Packets:=x:=Endpoint Type:=Match if Isochronous\n",
     {{7, 0x06}}},
    {"EndpointTypeAssigned",
     "External Events:=Split Packets:=x:=Endpoint Type:=Match if Bulk\n"
     "External Events:=Split Packets:=x:=Endpoint Type:=Match if Isochronous\n",
     {{7, 0x06}}},
    {"DataSizeAndCrc",
     "External Events:=Data Packets:=x:=Data Size:=Match if Less than 64\n"
     "External Events:=Data Packets:=x:=CRC:=Match if Invalid\n"
     "External Events:=Data Packets:=x:=Data MDATA PID:=Match\n",
     {{12, 0x08}, {13, 0x40}, {14, 0xA8}}},
    {"DataPatternTwoPairs",
     "External Events:=Data Packets:=x:=Data Pattern:=12;F0 34;FF\n",
     {{12, 0x10}, {59, 0x10}, {60, 0x34}, {75, 0xF0}, {76, 0xFF}}},
    {"DataPatternIncompletePair",
     "External Events:=Data Packets:=x:=Data Pattern:=12;F0 34\n",
     {{12, 0x10}, {59, 0x10}, {75, 0xF0}}},
    {"DataPatternDontCareClears",
     "External Events:=Data Packets:=x:=Data DATA1 PID:=Match\n"
     "External Events:=Data Packets:=x:=Data Pattern:=12;F0 34;FF\n"
     "External Events:=Data Packets:=x:=Data Pattern:=Don't Care\n",
     {{12, 0x02}}},
    {"DataPatternZeroMasksDisable", "External Events:=Data Packets:=x:=Data Pattern:=12;00\n", {}},
    {"HandshakeAndBusConditions",
     "External Events:=Handshake Packets:=x:=Handshake ERR PID:=Match\n"
     "External Events:=Bus Conditions:=x:=Power On:=Match\n"
     "External Events:=Bus Conditions:=x:=Keep Alive:=Match\n"
     "External Events:=Bus Conditions:=x:=Keep Alive:=Don't Care\n"
     "External Events:=Bus Conditions:=x:=Single Ended One:=Match\n",
     {{15, 0x10}, {16, 0x80}, {17, 0x02}}},
    {"InputTrigger",
     "External Events:=Trigger Conditions:=x:=Falling Edge:=Match\n"
     "External Events:=Trigger Conditions:=x:=Mode:=Single Shot\n",
     {{18, 0x06}}},
    {"TriggerConnector",
     "Configuration:=Trigger Connector:=x:=Polarity:=Active Low\n"
     "Configuration:=Trigger Connector:=x:=Output Enable:=Yes\n"
     "Configuration:=Trigger Connector:=x:=Mode:=Toggle\n",
     {{19, 0x03}}},
    {"RecordingControlOnlyAddsBits",
     "External Events:=Frame Packets:=x:=Recording control:=Stop Recording\n"
     "External Events:=Frame Packets:=x:=Recording control:=Toggle Recording\n"
     "External Events:=Frame Packets:=x:=Recording control:=No Action\n",
     {{21, 0x06}}},
    {"ActionBytesOfEveryKindOfGroup",
     "External Events:=Trigger Conditions:=x:=Trigger out:=Yes\n"
     "Counters:=Counter 1:=x:=Restart counter 0:=Yes\n"
     "Sequencers:=Sequencer 3:=x:=Restart counter 1:=Yes\n"
     "Sequencers:=Sequencer 0:=x:=Recording control:=Start Recording\n",
     {{27, 0x08}, {44, 0x01}, {47, 0x20}, {57, 0x10}}},
    {"ActionItemsAreAssignedBits",
     "External Events:=Packet Errors:=x:=Restart counter 1:=Yes\n"
     "External Events:=Packet Errors:=x:=Restart counter 1:=No\n",
     {}},
    {"ConfigurationGroupsHaveNoActions",
     "Configuration:=Recording:=x:=Trigger out:=Yes\n"
     "Configuration:=Trigger Connector:=x:=Recording control:=Start Recording\n",
     {}},
    {"ItemsDoNotCrossLists",
     "External Events:=Packet Errors:=x:=Token IN PID:=Match\n"
     "External Events:=Trigger Conditions:=x:=Mode:=Toggle\n",
     {}},
};

class FileLinesTest : public testing::TestWithParam<FileCase> {};

// Item names in files need their exact case, although FindDescriptor folds it; choice texts do
// not. A sequencer shows the difference within one line: "1ST EVENT" adds 0x08 to the mask but
// leaves the event itself alone.
TEST_P(FileLinesTest, GivesTheExpectedRecordBytes) {
    const FileCase& c = GetParam();
    // The first line is skipped as a header whatever it says, so one is put in front to keep the
    // first item line of a case from being lost. Comparing the whole record also catches a line
    // that spills into a neighbouring field.
    EXPECT_EQ(BytesOf(ReadText(std::string("any header\n") + c.lines)),
              DefaultBytesWith(c.expected));
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Lines, FileLinesTest, testing::ValuesIn(kFileCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Sets recording to 1, where the default is 0, which makes one field enough to tell whether a text
// was applied. It has no line end, so that each test can choose its own.
const char kDisabledLine[] = "Configuration:=Recording:=x:=Initial Recording State:=Disabled";

// Only LF ends a line, with a CR directly before it dropped. After "header\r" the item line thus
// still belongs to the header and is skipped, and a CR in the middle of an item line makes the
// value "Disabled\rConfiguration", which is no known choice. A NUL is an ordinary byte too:
// harmless in the header, but "Disabled" followed by NUL no longer matches. Texts with a NUL are
// built with an explicit length, because a plain literal would stop there.
TEST(TriggerFileReaderTest, LineEndsAndOddBytes) {
    const std::string line = kDisabledLine;
    const struct {
        const char* name;
        std::string text;
        // False also where a valid line comes before an overlong one: the input is refused as a
        // whole, so a record is not left half filled.
        bool applied;
    } cases[] = {
        {"empty file", "", false},
        {"header only, no newline", "header", false},
        {"line without final newline", "header\n" + line, true},
        {"CR LF line ends", "header\r\n" + line + "\r\n", true},
        {"CR LF empty line stops", "header\r\n\r\n" + line + "\r\n", false},
        {"lone CR does not end a line", "header\r" + line + "\n", false},
        {"lone CR inside an item line", "header\n" + line + "\r" + line + "\n", false},
        {"NUL byte in the header", std::string("he\0der\n", 7) + line + "\n", true},
        {"NUL byte in an item line", "header\n" + line + std::string("\0\n", 2), false},
        // A line of a mebibyte is no trigger setting: the whole input is refused.
        {"megabyte header", std::string(3 << 20, 'h') + "\n" + line + "\n", false},
        {"megabyte item line", "header\n" + std::string(2 << 20, ':') + "\n" + line, false},
        {"megabyte line after an applied one",
         "header\n" + line + "\n" + std::string(1 << 20, 'x') + "\n", false},
        {"megabyte last line without newline", "header\n" + line + "\n" + std::string(1 << 20, 'x'),
         false},
        {"4 KiB free word",
         "header\nConfiguration:=Recording:=" + std::string(4096, 'x') +
             ":=Initial Recording State:=Disabled\n",
         true},
        {"high bytes", "header\n\xFF\xFE:=\x80\n" + line + "\n", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadText(c.text).recording, c.applied ? 1 : 0) << c.name;
    }
}

// The bound is on the line without its end: a line of exactly MaxLineBytes is read whether it
// ends in LF or in CR LF, one byte more is refused with either end.
TEST(TriggerFileReaderTest, TheLineBoundDoesNotCountTheLineEnd) {
    const std::string line = kDisabledLine;
    const std::size_t max = TriggerFileReader::MaxLineBytes;
    const struct {
        // Length without the line end; the item line further down is padded to the same length.
        std::size_t headerBytes;
        const char* end;
        bool applied;
    } cases[] = {
        {max - 1, "\n", true},   {max, "\n", true},   {max + 1, "\n", false},
        {max - 1, "\r\n", true}, {max, "\r\n", true}, {max + 1, "\r\n", false},
    };
    for (const auto& c : cases) {
        const std::string text = std::string(c.headerBytes, 'h') + c.end + line + c.end;
        EXPECT_EQ(ReadText(text).recording, c.applied ? 1 : 0)
            << c.headerBytes << " header bytes, end " << (c.end[0] == '\r' ? "CR LF" : "LF");
        // The same bound for an item line.
        const std::string item = line + std::string(c.headerBytes - line.size(), ' ');
        // The spaces bring the item line to the wanted length without changing its meaning, since
        // blanks after the value are ignored. The kept line has 62 characters, so the bound must
        // be at least 63 for the subtraction in the smallest case not to wrap around.
        EXPECT_EQ(ReadText(std::string("header") + c.end + item + c.end).recording,
                  c.applied ? 1 : 0)
            << c.headerBytes << " item bytes, end " << (c.end[0] == '\r' ? "CR LF" : "LF");
    }
}

// Gives each test a directory of its own and protects the global record. Process id and test name
// together keep test programs that run at the same time out of each other's files.
class TriggerFilePathTest : public testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("lattice_trigger_" + std::to_string(::getpid()) + "_" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        // Creates parent levels as well: the name of a parameterised test contains a slash, which
        // adds one to the path.
        std::filesystem::create_directories(dir_);
        saved_ = CurrentTriggerConfiguration;
    }
    void TearDown() override {
        CurrentTriggerConfiguration = saved_;
        std::filesystem::remove_all(dir_);
    }

    std::wstring Write(const char* name, const std::string& text) {
        const std::filesystem::path path = dir_ / name;
        // Binary mode keeps CR, LF and NUL bytes as given. The stream is a temporary that is
        // closed at the end of this statement, so the file is complete before its path is
        // returned.
        std::ofstream(path, std::ios::binary) << text;
        return path.wstring();
    }

    std::filesystem::path dir_;
    TriggerConfiguration saved_{};
};

TEST_F(TriggerFilePathTest, ReadsAFileAndResetsTheCurrentRecord) {
    const std::wstring path = Write("trigger.txt", std::string("header\n") + kDisabledLine + "\n");
    // Makes the global differ from the defaults, as otherwise the reset checked below could not be
    // seen. The loaded values go to the record passed in, not to the global.
    CurrentTriggerConfiguration.eventActions[0] = 0x01;
    TriggerConfiguration record = DefaultTriggerConfiguration();
    LoadTriggerConfigurationFile(path.c_str(), record);
    EXPECT_EQ(record.recording, 1);
    EXPECT_EQ(BytesOf(CurrentTriggerConfiguration), DefaultBytes());
}

TEST_F(TriggerFilePathTest, UnreadablePathsLeaveTheRecordUnchanged) {
    const std::wstring missing = (dir_ / "missing.txt").wstring();
    const std::wstring directory = dir_.wstring();
    // A lone surrogate is not a valid character, so this path cannot be converted to a file name
    // at all.
    const std::wstring invalid = dir_.wstring() + L"/\xD800.txt";
    for (const std::wstring& path : {missing, directory, invalid}) {
        TriggerConfiguration record = DefaultTriggerConfiguration();
        record.tokenPids = 0x05;
        // The global is reset even though nothing can be read, so a failed load changes it while
        // the caller's record stays as it was.
        CurrentTriggerConfiguration.counterActions[1] = 0x02;
        LoadTriggerConfigurationFile(path.c_str(), record);
        EXPECT_EQ(BytesOf(record), DefaultBytesWith({{8, 0x05}}));
        EXPECT_EQ(BytesOf(CurrentTriggerConfiguration), DefaultBytes());
    }
}

// Combines the directory and saved global of the path fixture with a parameter that puts something
// other than a usable file at the path.
class TriggerFileHostilePathTest : public TriggerFilePathTest,
                                   public testing::WithParamInterface<HostilePath> {};

// Whatever is at the path, loading returns at once and leaves the record as it was.
TEST_P(TriggerFileHostilePathTest, LeavesTheRecordUnchanged) {
    const std::filesystem::path path = dir_ / "trigger.txt";
    GetParam().make(path);
    TriggerConfiguration record = DefaultTriggerConfiguration();
    record.tokenPids = 0x05;
    CurrentTriggerConfiguration.counterActions[1] = 0x02;
    // The load runs under a time limit, because opening or reading some kinds of path can wait
    // forever; a wait then shows up as a failure instead of hanging the test program.
    EXPECT_TRUE(
        FinishesInTime([&] { LoadTriggerConfigurationFile(path.wstring().c_str(), record); }, path))
        << "loading blocked";
    EXPECT_EQ(BytesOf(record), DefaultBytesWith({{8, 0x05}}));
    EXPECT_EQ(BytesOf(CurrentTriggerConfiguration), DefaultBytes());
}

INSTANTIATE_TEST_SUITE_P(Paths, TriggerFileHostilePathTest, testing::ValuesIn(kHostilePaths),
                         [](const auto& info) { return HostilePathName(info.param); });

// Two limits work separately here, one on the file and one on a line. A file of exactly 1 << 20
// bytes is read and one byte more is refused. The text in good is 70 bytes long, so extending it
// to a mebibyte adds a single line of 1048506 NULs, which breaks the line limit although the file
// size is allowed. With the empty line in ended, parsing stops before that run. The 512 KiB line
// likewise fails on its length alone.
TEST_F(TriggerFilePathTest, FilesOverOneMebibyteOrWithOverlongLinesAreRefused) {
    const std::string good = std::string("header\n") + kDisabledLine + "\n";
    // An empty line ends parsing, so the NULs of an extended file after it are not read.
    const std::string ended = good + "\n";
    const struct {
        const char* name;
        std::string text;
        std::uintmax_t size; // the file is cut or extended (sparse, with NULs) to this size
        bool applied;
    } cases[] = {
        {"one byte over a mebibyte", ended, (1u << 20) + 1, false},
        {"a mebibyte", ended, 1u << 20, true},
        {"256 MiB", ended, 256u << 20, false},
        {"a mebibyte on one line", good, 1u << 20, false},
        {"overlong line", good + std::string(512 << 10, ':') + "\n", 0, false},
        {"binary bytes", good + std::string("\x00\xFF\x80\x1B[2J\x00\n", 9), 0, true},
    };
    for (const auto& c : cases) {
        // Every case reuses the same name; opening the stream truncates the file, so nothing of
        // the previous size or content remains.
        const std::wstring path = Write("trigger.txt", c.text);
        // Zero stands for leaving the file as written, not for an empty file.
        if (c.size != 0) {
            std::filesystem::resize_file(path, c.size);
        }
        TriggerConfiguration record = DefaultTriggerConfiguration();
        record.tokenPids = 0x05;
        LoadTriggerConfigurationFile(path.c_str(), record);
        // Byte 8 holds the value set before loading and must survive either way; byte 58 changes
        // only if the file was accepted, even where its first item line is valid.
        EXPECT_EQ(BytesOf(record), c.applied ? DefaultBytesWith({{8, 0x05}, {58, 0x01}})
                                             : DefaultBytesWith({{8, 0x05}}))
            << c.name;
    }
}

// The type of the link's target decides whether a path can be loaded, so a link to a regular file
// works like the file itself.
TEST_F(TriggerFilePathTest, LinkToAFileIsFollowed) {
    const std::wstring target = Write("target.txt", std::string("header\n") + kDisabledLine + "\n");
    const std::filesystem::path link = dir_ / "trigger.txt";
    std::filesystem::create_symlink(target, link);
    TriggerConfiguration record = DefaultTriggerConfiguration();
    LoadTriggerConfigurationFile(link.wstring().c_str(), record);
    EXPECT_EQ(record.recording, 1);
}

// Unlike a path that cannot be opened, a null path returns before the global is reset, so the 0x02
// set here has to be still there afterwards.
TEST_F(TriggerFilePathTest, NullPathTouchesNothing) {
    CurrentTriggerConfiguration.counterActions[1] = 0x02;
    TriggerConfiguration record = DefaultTriggerConfiguration();
    LoadTriggerConfigurationFile(nullptr, record);
    EXPECT_EQ(BytesOf(record), DefaultBytes());
    EXPECT_EQ(CurrentTriggerConfiguration.counterActions[1], 0x02);
}

// Loading does not clear the record first: bit 0 is already set, the file adds bit 1 for the OUT
// token, and 0x01 | 0x02 gives 0x03. A caller who wants only the file's settings has to pass in a
// default record.
TEST_F(TriggerFilePathTest, FillsOnTopOfWhatTheRecordHolds) {
    const std::wstring path =
        Write("token.txt", "header\nExternal Events:=Token Packets:=x:=Token OUT PID:=Match\n");
    TriggerConfiguration record = DefaultTriggerConfiguration();
    record.tokenPids = 0x01;
    LoadTriggerConfigurationFile(path.c_str(), record);
    EXPECT_EQ(record.tokenPids, 0x03);
}

} // namespace
