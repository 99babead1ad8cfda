/*
 * Checks how a status code and an optional detail become the text and icon of a message box. A
 * parameterized table compares composed messages with their exact wording, including the odd
 * spellings and the doubled full stop. Separate tests pin down which codes have a text of their
 * own and how overlong messages are cut. The length tests build their expectations from TextOf and
 * BufferLength, so they follow changes to either.
 */
#include "app/StatusMessage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One row of the table: the inputs code and detail, where a null detail means none was given, and
// the expected text and icon.
struct ComposeCase {
    std::int32_t code;
    const wchar_t* detail;
    std::wstring text;
    MessageIcon icon;
};

// GoogleTest finds this function by its name and argument types and uses it to describe the
// parameter; otherwise it would print the struct as raw bytes.
void PrintTo(const ComposeCase& c, std::ostream* os) {
    *os << "code " << c.code << (c.detail != nullptr ? " with detail" : " without detail");
}

class StatusMessageCompose : public ::testing::TestWithParam<ComposeCase> {};

TEST_P(StatusMessageCompose, TextAndIcon) {
    const ComposeCase& c = GetParam();
    const StatusMessage message = StatusMessage::Compose(c.code, c.detail);
    EXPECT_EQ(message.text, c.text);
    EXPECT_EQ(message.icon, c.icon);
}

// With a known text, the detail follows in parentheses and replaces the closing full stop. The
// icon is Warning only where a detail stands in for a missing text; with neither, it is Error.
INSTANTIATE_TEST_SUITE_P(
    Codes, StatusMessageCompose,
    ::testing::Values(
        // The table text already ends with a full stop; the format adds a second one.
        ComposeCase{0, nullptr, L"No error occured..", MessageIcon::Error},
        ComposeCase{0, L"x", L"No error occured. (x)", MessageIcon::Error},
        ComposeCase{1, nullptr,
                    L"An overflow occured before all data was read. Please read the user manual "
                    L"for more information.",
                    MessageIcon::Error},
        ComposeCase{1, L"lost 4 kB",
                    L"An overflow occured before all data was read. Please read the user manual "
                    L"for more information (lost 4 kB)",
                    MessageIcon::Error},
        ComposeCase{3, L"The device is not connected.\r\n",
                    L"A fatal error occured with the analyzer (The device is not connected.\r\n)",
                    MessageIcon::Error},
        ComposeCase{3, nullptr, L"A fatal error occured with the analyzer.", MessageIcon::Error},
        // Codes without a text show the detail alone, as a warning.
        ComposeCase{7, L"Analyzer is not connected on a high speed USB link.",
                    L"Analyzer is not connected on a high speed USB link.", MessageIcon::Warning},
        ComposeCase{6, L"reserved", L"reserved", MessageIcon::Warning},
        ComposeCase{42, L"unknown", L"unknown", MessageIcon::Warning},
        ComposeCase{-1, L"negative", L"negative", MessageIcon::Warning},
        // No text and no detail: nothing to compose from, only the full stop remains.
        ComposeCase{7, nullptr, L".", MessageIcon::Error}));

TEST(StatusMessage, TableCoversExactlyCodesZeroToFive) {
    // Runs past both ends of the table, so negative codes and codes above 5 must give null rather
    // than a neighbouring text.
    for (std::int32_t code = -2; code <= 9; ++code) {
        EXPECT_EQ(StatusMessage::TextOf(code) != nullptr, code >= 0 && code <= 5) << code;
    }
    EXPECT_STREQ(StatusMessage::TextOf(2), L"Analyzer and device connected on the same host "
                                           L"controller. Please read the user manual for more "
                                           L"information");
    EXPECT_STREQ(StatusMessage::TextOf(4), L"A prohibited operation was attempted");
    EXPECT_STREQ(StatusMessage::TextOf(5), L"Not enough memory to continue the recording process");
}

TEST(StatusMessage, LongTextsAreCutToTheBuffer) {
    // One place of the buffer is kept for the terminating zero, so this is the longest text a
    // message can hold.
    const std::size_t limit = StatusMessage::BufferLength - 1;
    struct Case {
        std::int32_t code;
        std::size_t detailLength;
        std::size_t expectedLength;
    };
    const std::wstring prefix = std::wstring(StatusMessage::TextOf(3)) + L" (";
    // Code 7 has no text, so its message is as long as its detail until the limit cuts it. For
    // code 3 the prefix and the closing parenthesis count too: prefix + (limit - prefix - 1) + 1
    // is exactly the limit.
    const Case cases[] = {
        {7, limit, limit},                     // exactly fits
        {7, limit + 1, limit},                 // one too many
        {7, 5000, limit},                      // far too long
        {3, 5000, limit},                      // text, blank, parenthesis, cut inside the detail
        {3, limit - prefix.size() - 1, limit}, // the closing parenthesis is the last character
    };
    for (const Case& c : cases) {
        const std::wstring detail(c.detailLength, L'd');
        const StatusMessage message = StatusMessage::Compose(c.code, detail.c_str());
        EXPECT_EQ(message.text.size(), c.expectedLength) << c.code << " " << c.detailLength;
        // Cutting must take characters from the end only, leaving the table text and the opening
        // parenthesis whole.
        if (c.code == 3) {
            EXPECT_EQ(message.text.substr(0, prefix.size()), prefix);
        }
    }
    // The length check alone cannot tell an exact fit from a cut, so the last character is checked
    // too: one more d would push the parenthesis out.
    const std::wstring fits(limit - prefix.size() - 1, L'd');
    EXPECT_EQ(StatusMessage::Compose(3, fits.c_str()).text.back(), L')');
}

} // namespace
