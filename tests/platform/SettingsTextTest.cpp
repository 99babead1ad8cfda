// The settings file's lines as read and written back around a change.

#include "platform/SettingsText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::wstring kKey = L"Software\\Quillon\\Scopeline\\Recording";

// Storing one value rewrites the file: every other line must come back as it was read,
// including one whose text ends in a CR of its own (only the CR before the LF is a line end).
TEST(SettingsTextTest, StoringAValueKeepsEveryOtherLine) {
    const std::string file =
        "# comment\r\n[Other]\nname=x\r\r\n[Software\\Quillon\\Scopeline\\Recording]\n"
        "FrontEnd:flyingProbe=true\nlast=\r";
    platform::SettingsLines lines = platform::SplitSettingsLines(file);
    ASSERT_EQ(lines, (platform::SettingsLines{"# comment", "[Other]", "name=x\r",
                                              "[Software\\Quillon\\Scopeline\\Recording]",
                                              "FrontEnd:flyingProbe=true", "last="}));
    platform::StoreSettingsString(lines, kKey, L"Filter:dropNakTransactions", L"TRUE");
    const platform::SettingsLines reread =
        platform::SplitSettingsLines(platform::JoinSettingsLines(lines));
    EXPECT_EQ(reread, (platform::SettingsLines{"# comment", "[Other]", "name=x\r",
                                               "[Software\\Quillon\\Scopeline\\Recording]",
                                               "FrontEnd:flyingProbe=true",
                                               "last=", "Filter:dropNakTransactions=TRUE"}));
}

} // namespace
