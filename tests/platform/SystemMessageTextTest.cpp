// System message texts: the platform's sentence per code, ending as system texts end.

#include "platform/SystemMessageText.h"

#include <gtest/gtest.h>

namespace {

// A code and its full text, line end included.
struct MessageCase {
    platform::ErrorCode code;
    const wchar_t* text;
};

class SystemMessageTextTest : public ::testing::TestWithParam<MessageCase> {};

TEST_P(SystemMessageTextTest, GivesTheSentenceWithItsLineEnd) {
    // Compares characters and not pointers, since the result is a string object.
    EXPECT_EQ(platform::SystemMessageText(GetParam().code), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, SystemMessageTextTest,
    ::testing::Values(
        MessageCase{2, L"The system cannot find the file specified.\r\n"},
        MessageCase{31, L"A device attached to the system is not functioning.\r\n"},
        MessageCase{87, L"The parameter is incorrect.\r\n"},
        MessageCase{258, L"The wait operation timed out.\r\n"},
        MessageCase{259, L"No more data is available.\r\n"},
        MessageCase{995, L"The I/O operation has been aborted because of either a thread exit or "
                         L"an application request.\r\n"},
        MessageCase{997, L"Overlapped I/O operation is in progress.\r\n"},
        MessageCase{1167, L"The device is not connected.\r\n"}));

// Sweeps the codes 0 to 1999 and passes over those without a text, so a sentence added later in
// that range is held to the same ending.
TEST(SystemMessageTextCodes, EveryKnownCodeEndsInFullStopReturnNewline) {
    for (platform::ErrorCode code = 0; code < 2000; ++code) {
        const auto text = platform::SystemMessageText(code);
        if (!text.empty()) {
            // Must stop the test on failure: for a text shorter than three characters, size() - 3
            // would wrap around and substr would throw. Four is one character plus the three of
            // the ending.
            ASSERT_GE(text.size(), 4u) << code;
            EXPECT_EQ(text.substr(text.size() - 3), L".\r\n") << code;
        }
    }
}

// An empty string is how a caller learns that there is no sentence for a code.
TEST(SystemMessageTextCodes, UnknownCodeHasNoText) {
    EXPECT_EQ(platform::SystemMessageText(0xDEAD), L"");
}

} // namespace
