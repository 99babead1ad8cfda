/*
 * Checks the replay position text against a table: times under a second in the table get three
 * decimals, longer ones one, and an estimated duration is marked "about".
 */
#include "app/ReplayPositionText.h"

#include <gtest/gtest.h>

namespace {

TEST(ReplayPositionText, SecondsPlayedOfTheExactOrEstimatedDuration) {
    struct Case {
        capture::ReplayPosition position;
        const wchar_t* text;
    };
    // 1e300 covers oversized input: both times come out as 10000000000000.0.
    const Case cases[] = {
        {{12.34, 45.6, false, false}, L"12.3 s of 45.6 s"},
        {{12.34, 45.6, true, false}, L"12.3 s of about 45.6 s"},
        {{0.0, 0.0, true, false}, L"0.000 s"}, // nothing read yet
        {{0.0123, 0.0204, false, true}, L"0.012 s of 0.020 s"},
        {{3600.0, 3600.0, false, true}, L"3600.0 s of 3600.0 s"},
        {{1e300, 1e300, false, true}, L"10000000000000.0 s of 10000000000000.0 s"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReplayPositionText(c.position), c.text);
    }
}

} // namespace
