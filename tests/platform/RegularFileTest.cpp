/*
 * Checks that ReplaceRegularFile takes relative paths from the current directory, by reading each
 * file back with ReadRegularFile through its absolute path.
 */
#include "platform/RegularFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// A relative path is taken from the current directory, a bare file name included.
TEST(RegularFileTest, RelativePathsAreCreatedInTheCurrentDirectory) {
    // The process id keeps parallel runs apart.
    const auto directory = std::filesystem::temp_directory_path() /
                           ("lattice_regular_file_" + std::to_string(::getpid()));
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory);
    const auto saved = std::filesystem::current_path();
    // The current directory belongs to the whole process, so it is saved first and put back before
    // the folder is removed.
    std::filesystem::current_path(directory);
    const struct {
        const char* path;
        const char* text;
    } cases[] = {
        {"settings.ini", "[a]\nx=1\n"},
        {"./dot.ini", "y\n"},
        {"sub/deeper/file.ini", "z\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // sub/deeper does not exist yet, so success in the third case also shows that missing
        // folders are created.
        EXPECT_EQ(platform::ReplaceRegularFile(c.path, c.text), platform::ErrorSuccess);
        std::string bytes;
        EXPECT_EQ(platform::ReadRegularFile(directory / c.path, 1 << 20, bytes),
                  platform::ErrorSuccess);
        EXPECT_EQ(bytes, c.text);
        EXPECT_FALSE(std::filesystem::exists(directory / (std::string(c.path) + ".tmp")));
    }
    std::filesystem::current_path(saved);
    std::filesystem::remove_all(directory);
}

} // namespace
