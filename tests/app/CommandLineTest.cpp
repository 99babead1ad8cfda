/*
 * Runs argument lists through CommandLine::Parse and compares what comes back: either the parsed
 * options with an empty error text, or an error that must contain a given fragment. One table
 * feeds a parameterized suite, which reports a separate test per row; the device and replay tables
 * are walked in plain loops inside a single test. The lists start with the program name, as Parse
 * expects, and the tests share no state. AsksForHelp is tried separately, on a raw argument array.
 */
#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// One argument list and what Parse must make of it. In a row with an error the other expected
// values are not compared, so their {} and L"" are mere fillers.
struct ParseCase {
    const char* name;
    QStringList arguments; // after the program name
    // Unset and 0 are different results: {} means the option was not given, while 0 is a valid
    // line number.
    std::optional<int> analyzer;
    std::optional<double> quitAfter;
    std::wstring screenshot;
    bool help;
    const wchar_t* error; // null: accepted; otherwise a part of the error text ("" for any)
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in its messages
// instead of the raw bytes of the struct. It must stay in the namespace of ParseCase.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

class CommandLineParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CommandLineParse, OptionsAndErrors) {
    const ParseCase& c = GetParam();
    const CommandLine options = CommandLine::Parse(QStringList{"lattice"} + c.arguments);
    if (c.error != nullptr) {
        // Checked apart from the fragment, because a search for an empty fragment succeeds in any
        // text, even an empty one. The rows that accept any message depend on this line.
        EXPECT_FALSE(options.error.empty());
        EXPECT_NE(options.error.find(c.error), std::wstring::npos)
            << QString::fromStdWString(options.error).toStdString();
        // After an error the remaining fields are left unchecked; the table says nothing about
        // them.
        return;
    }
    // Comparing with the empty text, instead of asking whether it is empty, puts the unexpected
    // message into the test output.
    EXPECT_EQ(options.error, L"");
    EXPECT_EQ(options.analyzer, c.analyzer);
    // An exact comparison, which works because the accepted times, such as 0.25, 2 and 1000000,
    // have exact binary forms. {} and 0.0 differ here as well: "zero seconds" must arrive as a set
    // value.
    EXPECT_EQ(options.quitAfterSeconds, c.quitAfter);
    EXPECT_EQ(options.screenshotPath, c.screenshot);
    EXPECT_EQ(options.helpRequested, c.help);
}

// Gives the null pointer a readable name in the rows below.
const wchar_t* const accepted = nullptr;
// Shared by the rows whose line number is malformed or out of range. The limit is that of a 32-bit
// int: 2147483647 is accepted and 2147483648 must give this message instead of wrapping round.
const wchar_t* const badLine = L"--analyzer needs a line number";
// Shared by the malformed and the too large times. 1000000 is still accepted while 1000000.5 is
// not, and 1e3 is refused for its spelling although its value would be in range.
const wchar_t* const badTime = L"--quit-after needs a number of seconds";

// Limits are tested in pairs, the last accepted value beside the first refused one, so keep both
// when a limit moves. A repeated option is refused even if both values are equal, as
// "--analyzer=0" twice shows, whereas --help may be repeated.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineParse,
    ::testing::Values(
        ParseCase{"none", {}, {}, {}, L"", false, accepted},
        ParseCase{"scripted run",
                  {"--analyzer", "0", "--quit-after", "2", "--screenshot", "out.png"},
                  0,
                  2.0,
                  L"out.png",
                  false,
                  accepted},
        ParseCase{
            "equals form", {"--analyzer=3", "--quit-after=0.25"}, 3, 0.25, L"", false, accepted},
        ParseCase{"non-ASCII file name",
                  {"--screenshot", "aufnahme-\u00e4.png"},
                  {},
                  {},
                  L"aufnahme-\u00e4.png",
                  false,
                  accepted},
        ParseCase{"help", {"--help"}, {}, {}, L"", true, accepted},
        ParseCase{"help twice", {"--help", "-h"}, {}, {}, L"", true, accepted},
        ParseCase{"missing value", {"--analyzer"}, {}, {}, L"", false, L""},
        ParseCase{"empty file name", {"--screenshot", ""}, {}, {}, L"", false, L"--screenshot"},
        ParseCase{"unknown option", {"--frobnicate"}, {}, {}, L"", false, L"frobnicate"},
        // One file name is a capture to open (see the replay cases); a second one is refused.
        ParseCase{"stray argument", {"extra", "more"}, {}, {}, L"", false, L"more"},
        // A line number is plain decimal digits.
        ParseCase{"leading zeros", {"--analyzer", "007"}, 7, {}, L"", false, accepted},
        ParseCase{
            "largest line", {"--analyzer", "2147483647"}, 2147483647, {}, L"", false, accepted},
        ParseCase{"line too large", {"--analyzer", "2147483648"}, {}, {}, L"", false, badLine},
        ParseCase{"negative line", {"--analyzer", "-1"}, {}, {}, L"", false, badLine},
        ParseCase{"line with plus", {"--analyzer", "+0"}, {}, {}, L"", false, badLine},
        ParseCase{"line with blank before", {"--analyzer", " 0"}, {}, {}, L"", false, badLine},
        ParseCase{"line with blank after", {"--analyzer", "0 "}, {}, {}, L"", false, badLine},
        ParseCase{"hexadecimal line", {"--analyzer", "0x1"}, {}, {}, L"", false, badLine},
        ParseCase{"line with exponent", {"--analyzer", "1e1"}, {}, {}, L"", false, badLine},
        ParseCase{"line not a number", {"--analyzer", "first"}, {}, {}, L"", false, badLine},
        ParseCase{"empty line", {"--analyzer="}, {}, {}, L"", false, badLine},
        // Seconds are digits, optionally a point and more digits.
        ParseCase{"whole seconds", {"--quit-after", "1000000"}, {}, 1e6, L"", false, accepted},
        ParseCase{"zero seconds", {"--quit-after", "0.0"}, {}, 0.0, L"", false, accepted},
        ParseCase{"time too long", {"--quit-after", "1000000.5"}, {}, {}, L"", false, badTime},
        ParseCase{"negative time", {"--quit-after", "-2"}, {}, {}, L"", false, badTime},
        ParseCase{"time with plus", {"--quit-after", "+2"}, {}, {}, L"", false, badTime},
        ParseCase{"time with blank", {"--quit-after", " 2"}, {}, {}, L"", false, badTime},
        ParseCase{"time ending in a point", {"--quit-after", "2."}, {}, {}, L"", false, badTime},
        ParseCase{
            "time starting with a point", {"--quit-after", ".5"}, {}, {}, L"", false, badTime},
        ParseCase{"time with exponent", {"--quit-after", "1e3"}, {}, {}, L"", false, badTime},
        ParseCase{"time with comma", {"--quit-after", "0,5"}, {}, {}, L"", false, badTime},
        ParseCase{"time not a number", {"--quit-after", "soon"}, {}, {}, L"", false, badTime},
        ParseCase{"time not finite", {"--quit-after", "inf"}, {}, {}, L"", false, badTime},
        ParseCase{"time nan", {"--quit-after", "nan"}, {}, {}, L"", false, badTime},
        // An option holding one value is given once; a repeat would drop the first silently.
        ParseCase{"line twice",
                  {"--analyzer", "7", "--analyzer", "0"},
                  {},
                  {},
                  L"",
                  false,
                  L"--analyzer may be given only once"},
        ParseCase{"line twice, equals form",
                  {"--analyzer=0", "--analyzer=0"},
                  {},
                  {},
                  L"",
                  false,
                  L"--analyzer may be given only once"},
        ParseCase{"time twice",
                  {"--quit-after", "1", "--quit-after=2"},
                  {},
                  {},
                  L"",
                  false,
                  L"--quit-after may be given only once"},
        ParseCase{"file twice",
                  {"--screenshot", "a.png", "--screenshot", "b.png"},
                  {},
                  {},
                  L"",
                  false,
                  L"--screenshot may be given only once"},
        ParseCase{"unit key twice",
                  {"--unit", "kestrel-a1:serial=A,serial=B"},
                  {},
                  {},
                  L"",
                  false,
                  L"--unit: key 'serial' given more than once"},
        ParseCase{"unit number with plus",
                  {"--unit", "kestrel-a1:seed=+1"},
                  {},
                  {},
                  L"",
                  false,
                  L"--unit: bad number '+1' for seed"}),
    [](const ::testing::TestParamInfo<ParseCase>& info) {
        // GoogleTest takes only letters, digits and underscores in the name of a parameterized
        // test, so everything else is replaced: "equals form" becomes "equals_form". The results
        // must stay unique, so two rows may not differ in punctuation alone.
        std::string name = info.param.name;
        for (char& ch : name) {
            // The cast is needed because std::isalnum is undefined for negative values, which a
            // plain char can hold.
            if (!std::isalnum(static_cast<unsigned char>(ch))) {
                ch = '_';
            }
        }
        return name;
    });

TEST(CommandLine, HelpListsEveryOptionWithoutAnApplication) {
    // The help text is filled in even though --help was not given.
    const std::wstring help = CommandLine::Parse({"lattice"}).helpText;
    // The last entry is no option: it checks that the usage line names the program.
    for (const wchar_t* option :
         {L"--analyzer", L"--quit-after", L"--screenshot", L"--help", L"Usage: lattice"}) {
        EXPECT_NE(help.find(option), std::wstring::npos)
            << QString::fromWCharArray(option).toStdString();
    }
    // Writable arrays, because argv consists of char* and a string literal does not convert to
    // that.
    char program[] = "lattice";
    char flag[] = "--help";
    char other[] = "--analyzer";
    // The flag comes last, behind an option that takes a value, so the search has to go past the
    // first argument and must not take --help for the value of --analyzer.
    char* withHelp[] = {program, other, flag};
    char* withoutHelp[] = {program, other};
    EXPECT_TRUE(CommandLine::AsksForHelp(3, withHelp));
    // Neither array ends in a null pointer, so the count passed here is what bounds the search.
    EXPECT_FALSE(CommandLine::AsksForHelp(2, withoutHelp));
}

} // namespace

namespace {

// --unit may be repeated, unlike the options holding one value. Both spellings, with a blank and
// with an equals sign, go into the same list in the order given, and the text is kept as it was
// typed.
TEST(CommandLine, UnitOptionsAreCheckedAndKeptInOrder) {
    const CommandLine options = CommandLine::Parse(
        {"lattice", "--unit", "meridian-b2:serial=B2-0001", "--unit=kestrel-a1"});
    EXPECT_TRUE(options.error.empty());
    EXPECT_EQ(options.units,
              (std::vector<std::string>{"meridian-b2:serial=B2-0001", "kestrel-a1"}));
    // A bad key inside the value must fail in Parse itself, with a message naming both the option
    // and the key.
    const CommandLine bad = CommandLine::Parse({"lattice", "--unit", "meridian-b2:colour=red"});
    EXPECT_NE(bad.error.find(L"--unit: unknown key 'colour'"), std::wstring::npos);
    EXPECT_NE(CommandLine::Parse({"lattice"}).helpText.find(L"--unit FAMILY[:key=value,...]"),
              std::wstring::npos);
}

// Here null means refused, the reverse of the error fields in the other two tables.
struct DeviceCase {
    const char* value;
    const char* accepted; // the filter's text when accepted, else null
};

// --device ADDRESS[.ENDPOINT]: plain decimal numbers in range, or an error naming the option
// (the program then ends with exit code 2).
TEST(CommandLine, DeviceFilterIsCheckedAndKept) {
    // The ranges follow from the neighbours: 127.15 is accepted, 128 and 3.16 are not, so an
    // address ends at 127 and an endpoint at 15. 99999999999 does not fit in 32 bits and has to be
    // an error, not a wrapped number.
    const DeviceCase cases[] = {
        {"3", "3"},         {"3.1", "3.1"},    {"0", "0"},       {"127.15", "127.15"},
        {"128", nullptr},   {"3.16", nullptr}, {"-3", nullptr},  {"3.", nullptr},
        {".1", nullptr},    {"0x10", nullptr}, {"", nullptr},    {"3 .1", nullptr},
        {"3.1.1", nullptr}, {"all", nullptr},  {"1e1", nullptr}, {"99999999999", nullptr},
    };
    for (const DeviceCase& c : cases) {
        // The value is passed as an argument of its own, so the empty text and "-3" reach Parse as
        // values too.
        const CommandLine options =
            CommandLine::Parse({"lattice", "--device", QString::fromUtf8(c.value)});
        if (c.accepted == nullptr) {
            EXPECT_NE(options.error.find(L"--device needs ADDRESS or ADDRESS.ENDPOINT"),
                      std::wstring::npos)
                << c.value << ": " << QString::fromStdWString(options.error).toStdString();
            // A refused value must not leave a half-read filter behind, for example address 3 from
            // "3.16".
            EXPECT_FALSE(options.device.has_value()) << c.value;
            continue;
        }
        EXPECT_EQ(options.error, L"") << c.value;
        // Guards the access to the optional on the next line.
        ASSERT_TRUE(options.device.has_value()) << c.value;
        // The text has to survive the round trip: "3" comes back without an endpoint, so a filter
        // on an address alone stays distinct from one on an endpoint.
        EXPECT_EQ(options.device->ToString(), c.accepted);
    }
    // Given once only, like every option holding one value.
    EXPECT_FALSE(CommandLine::Parse({"lattice", "--device", "3", "--device", "4"}).error.empty());
    // The option as the last argument, with no value after it, is an error as well.
    EXPECT_FALSE(CommandLine::Parse({"lattice", "--device"}).error.empty());
}

} // namespace

namespace {

// One argument list for the capture and replay options. As in ParseCase, the other fields count
// only when the error is null.
struct ReplayCase {
    QStringList arguments;
    // The path is held as UTF-8 bytes, unlike the wide screenshot path: an ä typed on the command
    // line must arrive as the two bytes C3 A4.
    std::string open;
    // 0.0 stands for "max". It cannot be confused with a typed number, since "0" is refused; {}
    // means the option was not given.
    std::optional<double> replaySpeed;
    bool loop;
    std::optional<usbdk::UsbSpeed> speed;
    const wchar_t* error; // null: accepted; otherwise a part of the error text
};

TEST(CommandLine, ReplayOptionsAreCheckedAndKept) {
    using usbdk::UsbSpeed;
    // Replay speeds from 0.01 to 1000 are accepted, both ends included; 0.009 and 1001 fall just
    // outside. A file named alone counts as --open in the conflict rules too: it clashes with
    // --analyzer and with a second file.
    const ReplayCase cases[] = {
        {{"--open", "a.pcap"}, "a.pcap", {}, false, {}, nullptr},
        {{"--open=\u00e4.pcapng", "--replay-speed", "max", "--loop"},
         "\xc3\xa4.pcapng",
         0.0,
         true,
         {},
         nullptr},
        {{"--replay-speed", "0.5", "--speed", "high"}, "", 0.5, false, UsbSpeed::High, nullptr},
        {{"--replay-speed=1000", "--speed=low"}, "", 1000.0, false, UsbSpeed::Low, nullptr},
        {{"--replay-speed", "0.01", "--speed", "full"}, "", 0.01, false, UsbSpeed::Full, nullptr},
        {{"--open", ""}, "", {}, false, {}, L"--open needs"},
        {{"--replay-speed", "0"}, "", {}, false, {}, L"--replay-speed needs"},
        {{"--replay-speed", "1001"}, "", {}, false, {}, L"--replay-speed needs"},
        {{"--replay-speed", "0.009"}, "", {}, false, {}, L"--replay-speed needs"},
        {{"--replay-speed", "fast"}, "", {}, false, {}, L"\"fast\""},
        {{"--replay-speed", "1e2"}, "", {}, false, {}, L"--replay-speed needs"},
        {{"--replay-speed", "-1"}, "", {}, false, {}, L"--replay-speed needs"},
        {{"--speed", "HIGH"}, "", {}, false, {}, L"--speed needs low, full or high"},
        {{"--speed", "super"}, "", {}, false, {}, L"--speed needs"},
        {{"--open", "a.pcap", "--open", "b.pcap"}, "", {}, false, {}, L"--open may be given only"},
        {{"--replay-speed", "1", "--replay-speed=2"}, "", {}, false, {}, L"only once"},
        {{"--speed", "low", "--speed", "low"}, "", {}, false, {}, L"--speed may be given only"},
        {{"--loop", "--loop"}, "", {}, false, {}, L"--loop may be given only once"},
        {{"--open", "a.pcap", "--analyzer", "0"}, "", {}, false, {}, L"--open and --analyzer"},
        // A file named alone is opened as with --open (a file manager's "Open With").
        {{"a.pcapng"}, "a.pcapng", {}, false, {}, nullptr},
        {{"--loop", "b.pcap"}, "b.pcap", {}, true, {}, nullptr},
        {{"a.pcap", "b.pcap"}, "", {}, false, {}, L"one capture at a time"},
        {{"--open", "a.pcap", "b.pcap"}, "", {}, false, {}, L"--open may be given only"},
        {{"a.pcap", "--analyzer", "0"}, "", {}, false, {}, L"--open and --analyzer"},
    };
    for (const ReplayCase& c : cases) {
        const CommandLine options = CommandLine::Parse(QStringList{"lattice"} + c.arguments);
        // These rows have no name, so the joined arguments are added to each failure message until
        // the end of the iteration.
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        if (c.error != nullptr) {
            // No separate check for a non-empty error is needed here: the fragments in this table
            // all have text, which an empty error cannot contain.
            EXPECT_NE(options.error.find(c.error), std::wstring::npos)
                << QString::fromStdWString(options.error).toStdString();
            continue;
        }
        EXPECT_EQ(options.error, L"");
        EXPECT_EQ(options.openPath, c.open);
        // Compared exactly, so the parsed "0.01" must be the same double as the literal in the
        // table.
        EXPECT_EQ(options.replaySpeed, c.replaySpeed);
        EXPECT_EQ(options.loop, c.loop);
        EXPECT_EQ(options.speed, c.speed);
    }
    const std::wstring help = CommandLine::Parse({"lattice"}).helpText;
    for (const wchar_t* option : {L"--open", L"--replay-speed", L"--loop", L"--speed"}) {
        EXPECT_NE(help.find(option), std::wstring::npos)
            << QString::fromWCharArray(option).toStdString();
    }
}

} // namespace
