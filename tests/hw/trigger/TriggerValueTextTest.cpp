/*
 * Checks the conversions between setting texts and numbers that need no trigger record:
 * comparisons such as "Match if Equal to 5", patterns of value;mask pairs, and plain decimal and
 * hexadecimal numbers. Many cases are malformed on purpose, since a bad text has to give a defined
 * result instead of an error. Formatting is checked on its own and, for patterns, by parsing the
 * result back.
 */
#include "hw/trigger/ComparisonText.h"
#include "hw/trigger/PatternText.h"
#include "hw/trigger/ValueNumbers.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

// Text up to and including the first "Match if" is dropped, and the rest must begin with an
// operator in exact case. This is why "Equal to 7" works and a doubled "Match if" gives operator
// 0. The number is capped at count - 1, so 5000 with a count of 2048 gives 2047, but negative
// numbers pass unchanged.
TEST(ParseComparisonTest, Cases) {
    const struct {
        const wchar_t* text;
        std::int32_t count;
        std::int32_t op;
        std::int32_t number;
    } cases[] = {
        {L"Match if Equal to 5", 128, 1, 5},
        {L"Match if Not Equal to 3", 128, 2, 3},
        {L"Match if Less than 64", 2048, 5, 64},
        {L"Match if Greater than 5000", 2048, 3, 2047},
        {L"Match if Greater than 16", 16, 3, 15},
        {L"Don't Care", 128, 0, 0},
        {L"match if equal to 1", 128, 0, 0},
        {L"Equal to 7", 128, 1, 7},
        {L"anything Match if Equal to 9", 128, 1, 9},
        {L"Match if Match if Equal to 9", 128, 0, 0},
        {L"Match if Equal to", 128, 1, 0},
        {L"Match if Equal to x12", 128, 1, 0},
        {L"Match if Equal to   12 and more", 128, 1, 12},
        {L"Match if Equal to -3", 128, 1, -3},
        {L"Match if Equal to 99999999999999999999", 128, 1, 127},
        {L"Match if Not Used 5", 128, 0, 5},
        {L"", 128, 0, 0},
    };
    for (const auto& c : cases) {
        const Comparison parsed = ParseComparison(c.text, c.count);
        EXPECT_EQ(parsed.comparisonOperator, c.op) << testing::PrintToString(std::wstring(c.text));
        EXPECT_EQ(parsed.number, c.number) << testing::PrintToString(std::wstring(c.text));
    }
}

// The arguments are count, number, operator, while the parse table above lists the operator before
// the number. Formatting applies the same cap: 20 with a count of 16 prints 15.
TEST(FormatComparisonTest, Cases) {
    EXPECT_EQ(FormatComparison(128, 5, 0), L"Don't Care");
    EXPECT_EQ(FormatComparison(2048, 64, 5), L"Match if Less than 64");
    EXPECT_EQ(FormatComparison(16, 20, 3), L"Match if Greater than 15");
    EXPECT_EQ(FormatComparison(128, 3, 2), L"Match if Not Equal to 3");
    EXPECT_EQ(FormatComparison(128, 3, 6), L"Match if Not Used 3");
}

struct Pattern {
    std::array<std::uint8_t, 16> values{};
    std::array<std::uint8_t, 16> masks{};
};

Pattern Parse(const wchar_t* text) {
    Pattern p;
    // The 0xEE filler shows that ParsePattern writes all 16 pairs, because pairs missing from the
    // text must come back as zero.
    p.values.fill(0xEE);
    p.masks.fill(0xEE);
    ParsePattern(text, p.values.data(), p.masks.data(), 16);
    return p;
}

// The stored value is value & mask: ab;cd gives 0x89. A value without a mask is dropped, and so is
// a 17th pair. Only the exact "Don't Care" is special; in lower case it is read as hexadecimal,
// where "d" and "ca" give 0x0D & 0xCA = 0x08.
TEST(ParsePatternTest, Cases) {
    const struct {
        const wchar_t* text;
        std::initializer_list<std::pair<std::uint8_t, std::uint8_t>> pairs; // value, mask
    } cases[] = {
        {L"12;F0 34;FF", {{0x10, 0xF0}, {0x34, 0xFF}}},
        {L"12;F0 34", {{0x10, 0xF0}}},
        {L"Don't Care", {}},
        {L"", {}},
        {L";; 0x1F ;;; 0XfF  ab;cd", {{0x1F, 0xFF}, {0x89, 0xCD}}},
        {L"-1;FF", {{0xFF, 0xFF}}},
        {L"zz;FF 1FF;1FF", {{0x00, 0xFF}, {0xFF, 0xFF}}},
        {L"7\t;0F", {{0x07, 0x0F}}},
        {L"don't care", {{0x08, 0xCA}}},
        {L"1;1 2;2 3;3 4;4 5;5 6;6 7;7 8;8 9;9 A;A B;B C;C D;D E;E F;F 10;10 11;11",
         {{1, 1},
          {2, 2},
          {3, 3},
          {4, 4},
          {5, 5},
          {6, 6},
          {7, 7},
          {8, 8},
          {9, 9},
          {10, 10},
          {11, 11},
          {12, 12},
          {13, 13},
          {14, 14},
          {15, 15},
          {16, 16}}},
    };
    for (const auto& c : cases) {
        Pattern expected;
        std::size_t i = 0;
        for (const auto& [value, mask] : c.pairs) {
            expected.values[i] = value;
            expected.masks[i] = mask;
            ++i;
        }
        const Pattern parsed = Parse(c.text);
        EXPECT_EQ(parsed.values, expected.values) << testing::PrintToString(std::wstring(c.text));
        EXPECT_EQ(parsed.masks, expected.masks) << testing::PrintToString(std::wstring(c.text));
    }
}

// One nonzero mask is enough to make all 16 pairs appear, zero pairs included. The text parses
// back unchanged because the value 0x10 lies within its mask 0xF0.
TEST(FormatPatternTest, AllPairsOrDontCare) {
    Pattern p;
    EXPECT_EQ(FormatPattern(p.values.data(), p.masks.data(), 16), L"Don't Care");
    p.values[0] = 0x10;
    p.masks[0] = 0xF0;
    p.masks[15] = 0x0A;
    std::wstring expected = L"10;F0";
    for (int i = 1; i < 15; ++i) {
        expected += L" 00;00";
    }
    expected += L" 00;0A";
    EXPECT_EQ(FormatPattern(p.values.data(), p.masks.data(), 16), expected);

    const Pattern parsed = Parse(expected.c_str());
    EXPECT_EQ(parsed.values, p.values);
    EXPECT_EQ(parsed.masks, p.masks);
}

TEST(ValueNumbersTest, DecimalAndHexadecimal) {
    EXPECT_EQ(ParseDecimal(L"  42abc"), 42);
    EXPECT_EQ(ParseDecimal(L"+7"), 7);
    EXPECT_EQ(ParseDecimal(L"-12"), -12);
    EXPECT_EQ(ParseDecimal(L"abc"), 0);
    EXPECT_EQ(ParseDecimal(L"- 1"), 0);
    EXPECT_EQ(ParseDecimal(L"2147483648"), 2147483647);
    // Written as a subtraction because 2147483648 does not fit a 32-bit int, so the minimum cannot
    // be written as one negated int literal.
    EXPECT_EQ(ParseDecimal(L"-99999999999999999999"), -2147483647 - 1);
    EXPECT_EQ(ParseHexadecimal(L"fF"), 0xFFu);
    EXPECT_EQ(ParseHexadecimal(L" 0x1g"), 0x1u);
    EXPECT_EQ(ParseHexadecimal(L"0xg"), 0u);
    // A minus sign negates modulo 2^32, whereas too many digits, as in the next case, stop at the
    // largest value.
    EXPECT_EQ(ParseHexadecimal(L"-2"), 0xFFFFFFFEu);
    EXPECT_EQ(ParseHexadecimal(L"123456789"), 0xFFFFFFFFu);
}

} // namespace
