#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct ParseCase {
    const char* name;
    QStringList arguments; // after the program name
    std::optional<int> analyzer;
    std::optional<double> quitAfter;
    std::wstring screenshot;
    bool help;
    bool error;
};

void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

class CommandLineParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CommandLineParse, OptionsAndErrors) {
    const ParseCase& c = GetParam();
    const CommandLine options = CommandLine::Parse(QStringList{"lattice"} + c.arguments);
    EXPECT_EQ(!options.error.empty(), c.error);
    if (c.error) {
        return;
    }
    EXPECT_EQ(options.analyzer, c.analyzer);
    EXPECT_EQ(options.quitAfterSeconds, c.quitAfter);
    EXPECT_EQ(options.screenshotPath, c.screenshot);
    EXPECT_EQ(options.helpRequested, c.help);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineParse,
    ::testing::Values(
        ParseCase{"none", {}, {}, {}, L"", false, false},
        ParseCase{"scripted run",
                  {"--analyzer", "0", "--quit-after", "2", "--screenshot", "out.png"},
                  0,
                  2.0,
                  L"out.png",
                  false,
                  false},
        ParseCase{"equals form", {"--analyzer=3", "--quit-after=0.25"}, 3, 0.25, L"", false, false},
        ParseCase{"non-ASCII file name",
                  {"--screenshot", "aufnahme-\u00e4.png"},
                  {},
                  {},
                  L"aufnahme-\u00e4.png",
                  false,
                  false},
        ParseCase{"help", {"--help"}, {}, {}, L"", true, false},
        ParseCase{"negative line", {"--analyzer", "-1"}, {}, {}, L"", false, true},
        ParseCase{"line not a number", {"--analyzer", "first"}, {}, {}, L"", false, true},
        ParseCase{"missing value", {"--analyzer"}, {}, {}, L"", false, true},
        ParseCase{"negative time", {"--quit-after", "-2"}, {}, {}, L"", false, true},
        ParseCase{"time not a number", {"--quit-after", "soon"}, {}, {}, L"", false, true},
        ParseCase{"time not finite", {"--quit-after", "inf"}, {}, {}, L"", false, true},
        ParseCase{"empty file name", {"--screenshot", ""}, {}, {}, L"", false, true},
        ParseCase{"unknown option", {"--frobnicate"}, {}, {}, L"", false, true},
        ParseCase{"stray argument", {"extra"}, {}, {}, L"", false, true}),
    [](const ::testing::TestParamInfo<ParseCase>& info) {
        std::string name = info.param.name;
        for (char& ch : name) {
            if (!std::isalnum(static_cast<unsigned char>(ch))) {
                ch = '_';
            }
        }
        return name;
    });

TEST(CommandLine, HelpListsEveryOptionWithoutAnApplication) {
    const std::wstring help = CommandLine::Parse({"lattice"}).helpText;
    for (const wchar_t* option :
         {L"--analyzer", L"--quit-after", L"--screenshot", L"--help", L"Usage: lattice"}) {
        EXPECT_NE(help.find(option), std::wstring::npos)
            << QString::fromWCharArray(option).toStdString();
    }
    char program[] = "lattice";
    char flag[] = "--help";
    char other[] = "--analyzer";
    char* withHelp[] = {program, other, flag};
    char* withoutHelp[] = {program, other};
    EXPECT_TRUE(CommandLine::AsksForHelp(3, withHelp));
    EXPECT_FALSE(CommandLine::AsksForHelp(2, withoutHelp));
}

} // namespace

namespace {

TEST(CommandLine, UnitOptionsAreCheckedAndKeptInOrder) {
    const CommandLine options = CommandLine::Parse(
        {"lattice", "--unit", "meridian-b2:serial=B2-0001", "--unit=kestrel-a1"});
    EXPECT_TRUE(options.error.empty());
    EXPECT_EQ(options.units,
              (std::vector<std::string>{"meridian-b2:serial=B2-0001", "kestrel-a1"}));
    const CommandLine bad = CommandLine::Parse({"lattice", "--unit", "meridian-b2:colour=red"});
    EXPECT_NE(bad.error.find(L"--unit: unknown key 'colour'"), std::wstring::npos);
    EXPECT_NE(CommandLine::Parse({"lattice"}).helpText.find(L"--unit FAMILY[:key=value,...]"),
              std::wstring::npos);
}

} // namespace
