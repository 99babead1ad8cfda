// The per-user settings key: created when missing, string values stored as UTF-16 with
// their terminator, reads into a caller's buffer that fail when the data is larger.

#include "platform/SettingsKey.h"

#include "tests/platform/HostilePaths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <optional>
#include <sstream>
#include <sys/wait.h>

namespace {

// The whole path, backslashes included, becomes the name of one section in the settings file, not
// a chain of nested ones.
const std::wstring kKey = L"Software\\Quillon\\Scopeline\\Recording";

// Points XDG_CONFIG_HOME at a folder of the test's own, so that FilePath() resolves inside it and
// the user's real settings are not touched. The variable belongs to the whole process, so TearDown
// puts it back.
class SettingsKeyTest : public ::testing::Test {
protected:
    void SetUp() override {
        directory_ = std::filesystem::temp_directory_path() /
                     ("lattice-settings-" + std::to_string(::getpid()) + "-" +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run may have left. The folder is not created here: a test either
        // makes it or leaves that to Open.
        std::filesystem::remove_all(directory_);
        const char* old = std::getenv("XDG_CONFIG_HOME");
        // Copied, because the pointer from getenv may not survive the setenv below. nullopt stands
        // for an unset variable, which TearDown must unset again and not leave empty.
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

    // Gives an empty string when the file cannot be opened.
    std::string FileText() const {
        std::ifstream in(platform::SettingsKey::FilePath());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Writes the settings file with `text`, creating its folder.
    void WriteFile(const std::string& text) const {
        std::filesystem::create_directories(platform::SettingsKey::FilePath().parent_path());
        std::ofstream(platform::SettingsKey::FilePath(), std::ios::binary) << text;
    }

    // Opens the key and reads the flying-probe value: true only when both succeed and the
    // value is "true".
    static bool ReadsTrue() {
        // A new key on each call, so Open has to look at the file as it is now.
        platform::SettingsKey key;
        if (key.Open(kKey) != platform::ErrorSuccess) {
            return false;
        }
        std::uint8_t data[16] = {};
        // Goes in as the buffer's capacity and comes back as the length of the data in bytes.
        // "true" is four UTF-16 units and a terminator, 5 * 2 = 10, with the low byte of each unit
        // at the even indexes checked below.
        std::uint32_t size = sizeof data;
        return key.QueryString(L"FrontEnd:flyingProbe", data, size) == platform::ErrorSuccess &&
               size == 10 && data[0] == 't' && data[2] == 'r' && data[4] == 'u' && data[6] == 'e';
    }

    std::filesystem::path directory_;
    std::optional<std::string> saved_;
};

// File content for which ReadsTrue() holds. Tests change the file around it, so that a different
// answer can be put down to that change.
const std::string kTrueText =
    "[Software\\Quillon\\Scopeline\\Recording]\nFrontEnd:flyingProbe=true\n";

// Runs the fixture once for each entry of kHostilePaths. The entry's `make` puts its object at the
// settings path, after SetUp has moved that path into the test's own folder.
class SettingsHostilePathTest : public SettingsKeyTest,
                                public ::testing::WithParamInterface<HostilePath> {};

// Whatever is at the path, opening the key returns at once, fails, and leaves it as it was:
// nothing is created through it or renamed over it.
TEST_P(SettingsHostilePathTest, IsRefusedAndLeftAsItIs) {
    const auto path = platform::SettingsKey::FilePath();
    // `make` creates the object but not the folder it goes into.
    std::filesystem::create_directories(path.parent_path());
    GetParam().make(path);
    const PathState before = StateOf(path);
    // Counted after `make`, since one case also puts a folder named "elsewhere" beside the path.
    // The count catches a new neighbour, which a look at the path alone would miss.
    const auto entries = [&] {
        return std::distance(std::filesystem::directory_iterator(path.parent_path()),
                             std::filesystem::directory_iterator());
    };
    const auto entriesBefore = entries();

    // Written on another thread. FinishesInTime returns only after that thread's work is done, in
    // time or not, so reading the value below is no race.
    platform::ErrorCode opened = platform::ErrorSuccess;
    EXPECT_TRUE(FinishesInTime(
        [&] {
            platform::SettingsKey key;
            opened = key.Open(kKey);
        },
        path))
        << "opening blocked";
    EXPECT_NE(opened, platform::ErrorSuccess);
    EXPECT_TRUE(StateOf(path) == before);
    EXPECT_EQ(entries(), entriesBefore); // no temporary file left beside it
}

// Test names may hold only letters, digits and underscores, so the case names are converted: "link
// to /dev/zero" becomes "link_to__dev_zero".
INSTANTIATE_TEST_SUITE_P(Paths, SettingsHostilePathTest, ::testing::ValuesIn(kHostilePaths),
                         [](const auto& info) { return HostilePathName(info.param); });

TEST_F(SettingsKeyTest, FileOverOneMebibyteReadsAsEmptyAndIsKept) {
    WriteFile(kTrueText);
    // Shows that the content reads well at its normal size, so the failure below is due to the
    // size alone.
    ASSERT_TRUE(ReadsTrue());
    // Growing the file appends zero bytes and leaves the text at its start intact. The new size is
    // 1048577, one byte over the limit of 1048576.
    std::filesystem::resize_file(platform::SettingsKey::FilePath(), (1 << 20) + 1); // sparse
    const PathState before = StateOf(platform::SettingsKey::FilePath());
    EXPECT_FALSE(ReadsTrue());
    platform::SettingsKey key;
    EXPECT_NE(key.Open(kKey), platform::ErrorSuccess);
    EXPECT_TRUE(StateOf(platform::SettingsKey::FilePath()) == before);
    // StateOf keeps just the first MiB, so a file cut back to the limit would compare equal. The
    // size is therefore checked by itself.
    EXPECT_EQ(std::filesystem::file_size(platform::SettingsKey::FilePath()), (1u << 20) + 1);

    // The limit itself is still accepted. The text ends in a line feed, so the zeros after it form
    // a line of their own and do not run into the value.
    std::filesystem::resize_file(platform::SettingsKey::FilePath(), 1 << 20); // at the limit
    EXPECT_TRUE(ReadsTrue());
}

TEST_F(SettingsKeyTest, LongLinesAndBinaryBytesKeepTheOtherValues) {
    using namespace std::string_literals;
    // The `s` suffix builds a string of the literal's full length, so the embedded zero bytes
    // reach the file instead of ending the text. The long value is half a MiB, which keeps the
    // whole file below the size limit.
    WriteFile("\x00\x01\xff\xfe\n[Software\\Quillon\\Scopeline\\Recording]\n"s +
              "Filter:dropNakTransactions=" + std::string(512 << 10, 'x') + "\n" +
              "\x80\xc0=\x00\nFrontEnd:flyingProbe=true\n"s);
    EXPECT_TRUE(ReadsTrue());
    platform::SettingsKey key;
    ASSERT_EQ(key.Open(kKey), 0u);
    std::uint8_t data[16];
    std::uint32_t size = sizeof data;
    EXPECT_EQ(key.QueryString(L"Filter:dropNakTransactions", data, size), platform::ErrorMoreData);
    // On ErrorMoreData the size comes back as what the value needs: 524288 characters at two bytes
    // each plus a two-byte terminator, 1048578.
    EXPECT_EQ(size, 2u * (512 << 10) + 2);
}

// A link to the settings file is followed for reading and writing, and stays a link.
TEST_F(SettingsKeyTest, LinkIsFollowedAndWritingGoesToItsTarget) {
    const auto path = platform::SettingsKey::FilePath();
    std::filesystem::create_directories(path.parent_path());
    const auto target = directory_ / "dotfiles" / "lattice.ini";
    std::filesystem::create_directories(target.parent_path());
    std::ofstream(target, std::ios::binary) << kTrueText;
    // A mode set on purpose, so the check after the write can tell whether the target kept its own
    // permissions.
    std::filesystem::permissions(target, std::filesystem::perms(0640));
    std::filesystem::create_symlink(target, path);

    EXPECT_TRUE(ReadsTrue());
    platform::SettingsKey key;
    ASSERT_EQ(key.Open(kKey), 0u);
    ASSERT_EQ(key.SetString(L"Filter:dropNakTransactions", L"TRUE"), 0u);
    ASSERT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(path)));
    EXPECT_EQ(std::filesystem::read_symlink(path), target);
    // The new value follows the existing line of its section, and the old text is unchanged byte
    // for byte.
    EXPECT_EQ(StateOf(target).bytes, kTrueText + "Filter:dropNakTransactions=TRUE\n");
    EXPECT_EQ(std::filesystem::status(target).permissions(), std::filesystem::perms(0640));
    // A temporary file could be left beside the link or beside its target, so both folders are
    // checked.
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".tmp"));
    EXPECT_FALSE(std::filesystem::exists(target.string() + ".tmp"));
}

// A file without read permission is left alone. Root reads it regardless of its permission
// bits, so as root the attempt runs in a child process that has given up root (user and
// group 65534). The folders are writable by everyone, so a faulty Open could replace the file.
TEST_F(SettingsKeyTest, FileWithoutReadPermissionIsLeftAsItIs) {
    const auto path = platform::SettingsKey::FilePath();
    WriteFile(kTrueText);
    std::filesystem::permissions(directory_, std::filesystem::perms::all);
    std::filesystem::permissions(path.parent_path(), std::filesystem::perms::all);
    std::filesystem::permissions(path, std::filesystem::perms::owner_write);
    // Taken after the last permission change, so that a difference found later can only come from
    // the attempt.
    const PathState before = StateOf(path);

    // 0: Open refused; 1: Open succeeded; 2: could not give up root.
    const auto attempt = [] {
        platform::SettingsKey key;
        return key.Open(kKey) == platform::ErrorSuccess ? 1 : 0;
    };
    int outcome = 0;
    if (::geteuid() == 0) {
        // Writes out buffered output before the fork; the child would otherwise hold a second copy
        // of it.
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child leaves through _exit in each branch, so it never goes on with the test or runs
        // exit handlers. Its result travels back as the exit status.
        if (child == 0) {
            // The order matters: changing the groups needs root, so the user id is given up last.
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) {
                ::_exit(2);
            }
            ::_exit(attempt());
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // The exit status means something only when the child ended by itself and not by a signal.
        ASSERT_TRUE(WIFEXITED(status));
        outcome = WEXITSTATUS(status);
    } else {
        outcome = attempt();
    }
    // Ends the test if root could not be given up, since the attempt was then not made.
    ASSERT_NE(outcome, 2);
    EXPECT_EQ(outcome, 0);
    EXPECT_TRUE(StateOf(path) == before);
    EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms::owner_write);
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".tmp"));
}

TEST_F(SettingsKeyTest, OpeningCreatesTheKeyInTheConfigDirectory) {
    EXPECT_EQ(platform::SettingsKey::FilePath(), directory_ / "lattice" / "settings.ini");
    platform::SettingsKey key;
    ASSERT_EQ(key.Open(kKey), 0u);
    // SetUp leaves no folder behind, so Open has created the folders, the file and the section
    // header.
    EXPECT_EQ(FileText(), "[Software\\Quillon\\Scopeline\\Recording]\n");
    std::uint8_t data[16];
    std::uint32_t size = sizeof data;
    // The key exists but the value does not: this is reported as an error and not as an empty
    // string.
    EXPECT_EQ(key.QueryString(L"FrontEnd:flyingProbe", data, size), platform::ErrorFileNotFound);
    platform::SettingsKey again;
    ASSERT_EQ(again.Open(kKey), 0u);
    EXPECT_EQ(FileText(), "[Software\\Quillon\\Scopeline\\Recording]\n"); // not added twice
}

// The settings file's folder comes from an absolute XDG_CONFIG_HOME only: a relative one is
// no configuration folder (it would name a different folder in every working directory) and is
// passed over as an unset or empty one is.
TEST_F(SettingsKeyTest, OnlyAnAbsoluteConfigHomeIsUsed) {
    // The fixture looks after XDG_CONFIG_HOME but not HOME, so HOME is saved and restored in the
    // test itself.
    const char* oldHome = std::getenv("HOME");
    const std::optional<std::string> savedHome =
        oldHome ? std::optional<std::string>(oldHome) : std::nullopt;
    ::setenv("HOME", "/home/someone", 1);
    // Each fallback row expects the folder under HOME. In "~/.config" the tilde is an ordinary
    // character, as no shell expands it here, so that path is relative too.
    const struct {
        const char* configHome; // nullptr: unset
        const char* expected;
    } cases[] = {
        {"/etc/xdg-user", "/etc/xdg-user/lattice/settings.ini"},
        {nullptr, "/home/someone/.config/lattice/settings.ini"},
        {"", "/home/someone/.config/lattice/settings.ini"},
        {"config", "/home/someone/.config/lattice/settings.ini"},
        {"./config", "/home/someone/.config/lattice/settings.ini"},
        {"~/.config", "/home/someone/.config/lattice/settings.ini"},
    };
    for (const auto& c : cases) {
        if (c.configHome) {
            ::setenv("XDG_CONFIG_HOME", c.configHome, 1);
        } else {
            ::unsetenv("XDG_CONFIG_HOME");
        }
        // Just the path is worked out and no key is opened, so the folders named in the table need
        // not exist. EXPECT lets the loop go on after a mismatch, so HOME is still restored below.
        EXPECT_EQ(platform::SettingsKey::FilePath(), std::filesystem::path(c.expected))
            << (c.configHome ? c.configHome : "(unset)");
    }
    if (savedHome) {
        ::setenv("HOME", savedHome->c_str(), 1);
    } else {
        ::unsetenv("HOME");
    }
}

// One value and what QueryString must answer for a 16-byte buffer. `size` is expected on failure
// too, where it tells how much room the value needs.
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
    // Filler that differs from a zero byte, so a terminator must really have been written and an
    // untouched buffer can be recognised.
    std::fill(std::begin(data), std::end(data), 0xEE);
    std::uint32_t size = sizeof data;
    EXPECT_EQ(key.QueryString(L"Filter:dropNakTransactions", data, size), c.expected);
    EXPECT_EQ(size, c.size);
    if (c.expected == 0) {
        const std::wstring value = c.value;
        for (std::size_t i = 0; i < value.size(); ++i) {
            // Joins the low byte and the high byte of one UTF-16 unit: 't' is stored as 0x74,
            // 0x00. One unit per character is enough for the values used here.
            EXPECT_EQ(data[2 * i] | (data[2 * i + 1] << 8), value[i]);
        }
        // The OR is zero only when both bytes of the unit after the last character are zero.
        EXPECT_EQ(data[2 * value.size()] | data[2 * value.size() + 1], 0); // terminator
    } else {
        EXPECT_EQ(data[0], 0xEE); // nothing copied
    }
}

// The values lie around the 16-byte limit: seven characters need 2 * (7 + 1) = 16 and just fit,
// eight need 18 and do not. An empty string still takes two bytes for its terminator.
INSTANTIATE_TEST_SUITE_P(Lengths, SettingsValueTest,
                         ::testing::Values(ValueCase{L"true", 0, 10}, ValueCase{L"TrueTru", 0, 16},
                                           ValueCase{L"truetrue", platform::ErrorMoreData, 18},
                                           ValueCase{L"true true", platform::ErrorMoreData, 20},
                                           ValueCase{L"", 0, 2}));

TEST_F(SettingsKeyTest, HandEditedFileIsReadAsWritten) {
    std::filesystem::create_directories(platform::SettingsKey::FilePath().parent_path());
    {
        // The inner block closes the stream, which writes its buffer out before Open reads the
        // file.
        std::ofstream out(platform::SettingsKey::FilePath());
        // The value's name also stands under [Other] with "no", so reading "true" shows that the
        // lookup keeps to its section. Line ends are mixed, CR LF and LF alone.
        out << "# mine\n[Other]\nFrontEnd:flyingProbe=no\n"
               "[Software\\Quillon\\Scopeline\\Recording]\r\nFrontEnd:flyingProbe=true \r\n"
               "Filter:dropNakTransactions=\xc3\xa9t\xc3\xa9\n";
    }
    platform::SettingsKey key;
    ASSERT_EQ(key.Open(kKey), 0u);
    std::uint8_t data[16];
    std::uint32_t size = sizeof data;
    ASSERT_EQ(key.QueryString(L"FrontEnd:flyingProbe", data, size), 0u);
    // The CR goes with the line end but the blank before it stays: five characters and a
    // terminator, 6 * 2 = 12.
    EXPECT_EQ(size, 12u); // "true " keeps its blank
    EXPECT_EQ(data[8], ' ');
    size = sizeof data;
    ASSERT_EQ(key.QueryString(L"Filter:dropNakTransactions", data, size), 0u);
    // Five bytes of UTF-8 in the file are three characters, so (3 + 1) * 2 = 8 bytes come back,
    // the first unit being 0xE9.
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(data[0] | (data[1] << 8), 0xE9);
    // Setting a value keeps the rest of the file.
    ASSERT_EQ(key.SetString(L"FrontEnd:flyingProbe", L"false"), 0u);
    const auto text = FileText();
    // The value of the same name in the other section must not be the one that was changed.
    EXPECT_NE(text.find("# mine\n[Other]\nFrontEnd:flyingProbe=no\n"), std::string::npos);
    EXPECT_NE(text.find("FrontEnd:flyingProbe=false\n"), std::string::npos);
}

// Names and values share a line-based text file: a ']' would end the section header early, a '='
// would end the value's name, and a line break in a value would start a line of its own, here one
// that looks like a section.
TEST_F(SettingsKeyTest, NamesThatCannotBeStoredAreRefused) {
    platform::SettingsKey key;
    EXPECT_EQ(key.Open(L""), platform::ErrorInvalidParameter);
    EXPECT_EQ(key.Open(L"a]b"), platform::ErrorInvalidParameter);
    std::uint32_t size = 0;
    // Both calls to Open failed, so the key is not open, and that is reported ahead of the null
    // buffer.
    EXPECT_EQ(key.QueryString(L"x", nullptr, size), platform::ErrorInvalidHandle);
    ASSERT_EQ(key.Open(kKey), 0u);
    EXPECT_EQ(key.SetString(L"a=b", L"1"), platform::ErrorInvalidParameter);
    EXPECT_EQ(key.SetString(L"a", L"1\n[x]"), platform::ErrorInvalidParameter);
}

} // namespace
