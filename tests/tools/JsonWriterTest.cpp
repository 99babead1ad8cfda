/*
 * Checks the JSON text that the writer produces, in two parts. A table of strings goes through the
 * static Quote, covering escapes, control characters, valid UTF-8 and malformed bytes. A single
 * document is then built call by call, to check where commas go and how numbers are written.
 */
#include "tools/JsonWriter.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

struct QuoteCase {
    // Serves as the test name's suffix and as the printed value, so it is limited to letters,
    // digits and underscores and has to be unique in the table.
    const char* name;
    std::string text;
    std::string quoted;
    friend void PrintTo(const QuoteCase& c, std::ostream* os) { *os << c.name; }
};

class JsonQuoteTest : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(JsonQuoteTest, EscapesWhatJsonRequires) {
    EXPECT_EQ(tools::JsonWriter::Quote(GetParam().text), GetParam().quoted);
}

INSTANTIATE_TEST_SUITE_P(
    Table, JsonQuoteTest,
    ::testing::Values(QuoteCase{"plain", "a/b.pcap", "\"a/b.pcap\""},
                      QuoteCase{"quote_and_backslash", "say \"x\\y\"", "\"say \\\"x\\\\y\\\"\""},
                      QuoteCase{"controls", std::string("a\nb\tc\x01\x7f", 7),
                                "\"a\\u000ab\\u0009c\\u0001\\u007f\""},
                      QuoteCase{"nul", std::string("a\0b", 3), "\"a\\u0000b\""},
                      QuoteCase{"utf8_kept", "\xc2\xb5s \xe2\x82\xac \xf0\x9f\x98\x80",
                                "\"\xc2\xb5s \xe2\x82\xac \xf0\x9f\x98\x80\""},
                      // Bytes of a file name that are not UTF-8: each becomes U+FFFD.
                      QuoteCase{"lone_continuation", "a\x80z", "\"a\\ufffdz\""},
                      QuoteCase{"cut_sequence", "a\xe2\x82", "\"a\\ufffd\\ufffd\""},
                      QuoteCase{"overlong", "\xc0\xaf", "\"\\ufffd\\ufffd\""},
                      QuoteCase{"surrogate", "\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},
                      QuoteCase{"beyond_unicode", "\xf4\x90\x80\x80",
                                "\"\\ufffd\\ufffd\\ufffd\\ufffd\""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JsonWriterTest, PlacesCommasAndWritesNumbers) {
    tools::JsonWriter j;
    j.BeginObject();
    j.Key("a");
    // The largest 64-bit value shows that integers do not pass through a double, which would round
    // it to 18446744073709551616.
    j.Number(std::uint64_t{18446744073709551615u});
    j.Key("list");
    j.BeginArray();
    j.Number(0.25);
    // JSON has no infinity, so null is expected in its place.
    j.Number(std::numeric_limits<double>::infinity());
    j.BeginObject();
    j.EndObject();
    j.Bool(false);
    j.EndArray();
    j.Key("s");
    j.String("x");
    j.EndObject();
    EXPECT_EQ(j.Text(), "{\"a\":18446744073709551615,\"list\":[0.25,null,{},false],\"s\":\"x\"}");
}

} // namespace
