// The per-user settings key: created when missing, string values stored as UTF-16 with
// their terminator, reads into a caller's buffer that fail when the data is larger.

#include "platform/SettingsKey.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

const std::wstring kKey = L"Software\\Quillon\\Scopeline\\Recording";

class SettingsKeyTest : public ::testing::Test {
protected:
    void SetUp() override {
        directory_ = std::filesystem::temp_directory_path() /
                     ("lattice-settings-" + std::to_string(::getpid()) + "-" +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(directory_);
        const char* old = std::getenv("XDG_CONFIG_HOME");
        saved_ = old ? std::optional<std::string>(old) : std::nullopt;
        ::setenv("XDG_CONFIG_HOME", directory_.c_str(), 1);
    }
    void TearDown() override {
        if (saved_) {
            ::setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
        } else {
            ::unsetenv("XDG_CONFIG_HOME");
        }
        std::filesystem::remove_all(directory_);
    }

    std::string FileText() const {
        std::ifstream in(platform::SettingsKey::FilePath());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::filesystem::path directory_;
    std::optional<std::string> saved_;
};

TEST_F(SettingsKeyTest, OpeningCreatesTheKeyInTheConfigDirectory) {
    EXPECT_EQ(platform::SettingsKey::FilePath(), directory_ / "lattice" / "settings.ini");
    platform::SettingsKey key;
    ASSERT_EQ(key.Open(kKey), 0u);
    EXPECT_EQ(FileText(), "[Software\\Quillon\\Scopeline\\Recording]\n");
    std::uint8_t data[16];
    std::uint32_t size = sizeof data;
    EXPECT_EQ(key.QueryString(L"FrontEnd:flyingProbe", data, size), platform::ErrorFileNotFound);
    platform::SettingsKey again;
    ASSERT_EQ(again.Open(kKey), 0u);
    EXPECT_EQ(FileText(), "[Software\\Quillon\\Scopeline\\Recording]\n"); // not added twice
}

struct ValueCase {
    const wchar_t* value;
    platform::ErrorCode expected;
    std::uint32_t size; // bytes of the data, terminator included
};

class SettingsValueTest : public SettingsKeyTest,
                          public ::testing::WithParamInterface<ValueCase> {};

TEST_P(SettingsValueTest, ReadsIntoSixteenBytesOnlyWhatFits) {
    const auto& c = GetParam();
    platform::SettingsKey key;
    ASSERT_EQ(key.Open(kKey), 0u);
    ASSERT_EQ(key.SetString(L"Filter:dropNakTransactions", c.value), 0u);
    std::uint8_t data[16];
    std::fill(std::begin(data), std::end(data), 0xEE);
    std::uint32_t size = sizeof data;
    EXPECT_EQ(key.QueryString(L"Filter:dropNakTransactions", data, size), c.expected);
    EXPECT_EQ(size, c.size);
    if (c.expected == 0) {
        const std::wstring value = c.value;
        for (std::size_t i = 0; i < value.size(); ++i) {
            EXPECT_EQ(data[2 * i] | (data[2 * i + 1] << 8), value[i]);
        }
        EXPECT_EQ(data[2 * value.size()] | data[2 * value.size() + 1], 0); // terminator
    } else {
        EXPECT_EQ(data[0], 0xEE); // nothing copied
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, SettingsValueTest,
                         ::testing::Values(ValueCase{L"true", 0, 10}, ValueCase{L"TrueTru", 0, 16},
                                           ValueCase{L"truetrue", platform::ErrorMoreData, 18},
                                           ValueCase{L"true true", platform::ErrorMoreData, 20},
                                           ValueCase{L"", 0, 2}));

TEST_F(SettingsKeyTest, HandEditedFileIsReadAsWritten) {
    std::filesystem::create_directories(platform::SettingsKey::FilePath().parent_path());
    {
        std::ofstream out(platform::SettingsKey::FilePath());
        out << "# mine\n[Other]\nFrontEnd:flyingProbe=no\n"
               "[Software\\Quillon\\Scopeline\\Recording]\r\nFrontEnd:flyingProbe=true \r\n"
               "Filter:dropNakTransactions=\xc3\xa9t\xc3\xa9\n";
    }
    platform::SettingsKey key;
    ASSERT_EQ(key.Open(kKey), 0u);
    std::uint8_t data[16];
    std::uint32_t size = sizeof data;
    ASSERT_EQ(key.QueryString(L"FrontEnd:flyingProbe", data, size), 0u);
    EXPECT_EQ(size, 12u); // "true " keeps its blank
    EXPECT_EQ(data[8], ' ');
    size = sizeof data;
    ASSERT_EQ(key.QueryString(L"Filter:dropNakTransactions", data, size), 0u);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(data[0] | (data[1] << 8), 0xE9);
    // Setting a value keeps the rest of the file.
    ASSERT_EQ(key.SetString(L"FrontEnd:flyingProbe", L"false"), 0u);
    const auto text = FileText();
    EXPECT_NE(text.find("# mine\n[Other]\nFrontEnd:flyingProbe=no\n"), std::string::npos);
    EXPECT_NE(text.find("FrontEnd:flyingProbe=false\n"), std::string::npos);
}

TEST_F(SettingsKeyTest, NamesThatCannotBeStoredAreRefused) {
    platform::SettingsKey key;
    EXPECT_EQ(key.Open(L""), platform::ErrorInvalidParameter);
    EXPECT_EQ(key.Open(L"a]b"), platform::ErrorInvalidParameter);
    std::uint32_t size = 0;
    EXPECT_EQ(key.QueryString(L"x", nullptr, size), platform::ErrorInvalidHandle);
    ASSERT_EQ(key.Open(kKey), 0u);
    EXPECT_EQ(key.SetString(L"a=b", L"1"), platform::ErrorInvalidParameter);
    EXPECT_EQ(key.SetString(L"a", L"1\n[x]"), platform::ErrorInvalidParameter);
}

} // namespace
