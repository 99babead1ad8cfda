// The recording options read from the settings file: which texts switch an option on, what a
// missing, malformed or oversized entry reads as, and the request value built from them.

#include "hw/meridian/RecordingOptions.h"

#include "SettingsDirectory.h"
#include "platform/SettingsKey.h"
#include "tests/platform/HostilePaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

class RecordingOptionsTest : public ::testing::Test {
protected:
    void Set(const wchar_t* name, const std::wstring& value) {
        platform::SettingsKey key;
        ASSERT_EQ(key.Open(RecordingOptionsKey), 0);
        ASSERT_EQ(key.SetString(name, value), 0);
    }

    SettingsDirectory settings_{::testing::UnitTest::GetInstance()->current_test_info()->name()};
};

TEST_F(RecordingOptionsTest, OnlyTheWordTrueInAnyCaseSwitchesAnOptionOn) {
    // Sizes count two bytes per character and a terminator: eight letters take (8 + 1) * 2 = 18
    // bytes and seven characters 16.
    const struct {
        std::wstring text;
        bool on;
    } cases[] = {
        {L"true", true},        {L"TRUE", true},   {L"True", true},   {L"tRuE", true},
        {L"true ", false},      {L" true", false}, {L"yes", false},   {L"1", false},
        {L"", false},           {L"tru", false},   {L"false", false}, {L"truer", false},
        {L"true\u0130", false}, // a non-ASCII letter is not folded
        {L"truetrue", false},   // 18 bytes with the terminator: larger than the buffer
        {L"true   ", false},    // 16 bytes: fits, but is another text
    };
    for (const auto& c : cases) {
        Set(FlyingProbeValueName, c.text);
        // The other option gets the opposite state, so reading the wrong entry would fail. Both
        // are read again for each case, which shows that no earlier value is kept.
        Set(DropNakTransactionsValueName, c.on ? L"no" : L"TRUE");
        EXPECT_EQ(ReadFlyingProbeOption(), c.on) << platform::SettingsKey::FilePath();
        EXPECT_EQ(ReadDropNakTransactionsOption(), !c.on);
    }
}

TEST_F(RecordingOptionsTest, MissingKeyReadsOffAndLeavesAnEmptyKeyBehind) {
    ASSERT_FALSE(std::filesystem::exists(settings_.File()));
    EXPECT_FALSE(ReadFlyingProbeOption());
    EXPECT_FALSE(ReadDropNakTransactionsOption());
    // Reading opens the key, which creates the file with the section line; the check for '=' shows
    // that no value is written as a default.
    ASSERT_TRUE(std::filesystem::exists(settings_.File()));
    std::ifstream in(settings_.File());
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("[Software\\Quillon\\Scopeline\\Recording]"), std::string::npos);
    EXPECT_EQ(text.str().find('='), std::string::npos);
}

TEST_F(RecordingOptionsTest, MalformedFileReadsOffWithoutLosingTheGoodEntry) {
    std::filesystem::create_directories(settings_.File().parent_path());
    {
        // The inner block closes the stream, so the text is in the file before the options are
        // read.
        std::ofstream out(settings_.File());
        // Bad lines stand before the section, inside it and after the good entry: a reader that
        // gave up at the first would miss dropNakTransactions.
        out << "garbage without a section\n=true\n[Software\\Quillon\\Scopeline\\Recording]\n"
               "no equals sign here\nFilter:dropNakTransactions=true\n\xff\xfe\n";
    }
    EXPECT_FALSE(ReadFlyingProbeOption());
    EXPECT_TRUE(ReadDropNakTransactionsOption());
}

// A FIFO at the settings path once blocked the acquisition thread in open() for good.
TEST_F(RecordingOptionsTest, FifoAtTheSettingsPathReadsOffAtOnce) {
    std::filesystem::create_directories(settings_.File().parent_path());
    ASSERT_EQ(::mkfifo(settings_.File().c_str(), 0644), 0);
    // Both start as true, so false at the end proves that the reads ran and returned off.
    bool flyingProbe = true;
    bool dropNak = true;
    // Opening a FIFO for reading normally blocks while it has no writer, as here, so the reads run
    // under a time limit.
    EXPECT_TRUE(FinishesInTime(
        [&] {
            flyingProbe = ReadFlyingProbeOption();
            dropNak = ReadDropNakTransactionsOption();
        },
        settings_.File()));
    EXPECT_FALSE(flyingProbe);
    EXPECT_FALSE(dropNak);
    // The status is taken without opening the FIFO, and shows that reading did not replace it by a
    // regular file.
    EXPECT_EQ(std::filesystem::symlink_status(settings_.File()).type(),
              std::filesystem::file_type::fifo);
}

TEST(RecordingOptionsValueTest, BitZeroIsAlwaysSet) {
    // The first argument adds 2 and the second 4 to the fixed 1, so both together give 1 + 2 + 4 =
    // 7.
    EXPECT_EQ(RecordingOptionsRequestValue(false, false), 1);
    EXPECT_EQ(RecordingOptionsRequestValue(true, false), 3);
    EXPECT_EQ(RecordingOptionsRequestValue(false, true), 5);
    EXPECT_EQ(RecordingOptionsRequestValue(true, true), 7);
}

} // namespace
