/*
 * Table-driven check of tools::ParseArguments. Each row holds a word list and either the exact
 * refusal text or the options and positionals that must come out. The test flattens the parsed
 * options to "name=value" strings, so one vector comparison covers names, values and order
 * together. All rows share the same rule table.
 */
#include "tools/ToolArguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Fields in order: long name, short letter ('\0' for none), takes a value, may be repeated. So
// write takes a value but only once, unit takes one each time, and json takes none and may appear
// once.
constexpr tools::OptionRule Rules[] = {
    {"help", 'h', false, true},
    {"write", 'w', true, false},
    {"unit", '\0', true, true},
    {"json", '\0', false, false},
};

struct ArgumentsCase {
    const char* name;
    std::vector<std::string> words;
    std::string error; // empty: accepted
    // Accepted lines: the options as "name=value" in order, then the positionals.
    std::vector<std::string> options;
    std::vector<std::string> positionals;
    // gtest finds this through argument-dependent lookup and prints the row's name instead of its
    // raw bytes.
    friend void PrintTo(const ArgumentsCase& c, std::ostream* os) { *os << c.name; }
};

class ToolArgumentsTest : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(ToolArgumentsTest, ParsesOrRefuses) {
    const ArgumentsCase& c = GetParam();
    const tools::ParsedArguments parsed = tools::ParseArguments(c.words, Rules);
    EXPECT_EQ(parsed.error, c.error);
    // A refused line is judged by its message alone, which is why the rows with an error leave
    // both result lists empty.
    if (!c.error.empty()) {
        return;
    }
    std::vector<std::string> options;
    for (const auto& option : parsed.options) {
        // A flag has an empty value, so --json becomes "json=", the same shape that "--write="
        // gives for write.
        options.push_back(option.name + "=" + option.value);
    }
    EXPECT_EQ(options, c.options);
    EXPECT_EQ(parsed.positionals, c.positionals);
}

// The last argument turns each row's name into part of the test name, so names must be unique and
// hold only letters, digits and underscores. Error texts quote the word as typed: -w followed by
// --write is refused as '--write'.
INSTANTIATE_TEST_SUITE_P(
    Table, ToolArgumentsTest,
    ::testing::Values(
        ArgumentsCase{"empty", {}, "", {}, {}},
        ArgumentsCase{"separate_value", {"--write", "a.pcap"}, "", {"write=a.pcap"}, {}},
        ArgumentsCase{"inline_value", {"--write=a.pcap"}, "", {"write=a.pcap"}, {}},
        ArgumentsCase{"inline_empty_value", {"--write="}, "", {"write="}, {}},
        ArgumentsCase{"short_value", {"-w", "a.pcap"}, "", {"write=a.pcap"}, {}},
        // A value that looks like an option is still the value.
        ArgumentsCase{"value_with_dash", {"-w", "--json"}, "", {"write=--json"}, {}},
        ArgumentsCase{"repeatable", {"--unit", "a", "--unit=b"}, "", {"unit=a", "unit=b"}, {}},
        ArgumentsCase{
            "flags_and_words", {"x.pcap", "--json", "-", "y"}, "", {"json="}, {"x.pcap", "-", "y"}},
        ArgumentsCase{"double_dash_ends_options", {"--", "--json", "-w"}, "", {}, {"--json", "-w"}},
        ArgumentsCase{"unknown_long", {"--colour"}, "unknown option '--colour'", {}, {}},
        ArgumentsCase{"unknown_short", {"-x"}, "unknown option '-x'", {}, {}},
        ArgumentsCase{"glued_short", {"-wfile"}, "unknown option '-wfile'", {}, {}},
        ArgumentsCase{"missing_value", {"-w"}, "option '-w' needs a value", {}, {}},
        ArgumentsCase{"flag_with_value", {"--json=1"}, "option '--json' takes no value", {}, {}},
        ArgumentsCase{"single_repeated",
                      {"-w", "a", "--write", "b"},
                      "option '--write' may be given only once",
                      {},
                      {}},
        ArgumentsCase{"flag_repeated",
                      {"--json", "--json"},
                      "option '--json' may be given only once",
                      {},
                      {}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
