// The local output file of the capture writer against hostile paths: only a regular file is
// written (and emptied first); a directory, a FIFO, a device or a link to one is refused at
// once, never waited on; other failures carry the system's errno.

#include "capture/CaptureOutputFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "WriterTestSupport.h"

namespace capture {
namespace {

// Sizes are read through the path, following links, and file_size throws if the file is missing.
std::uintmax_t SizeOf(const std::string& path) {
    return std::filesystem::file_size(path);
}

TEST(CaptureOutputFileTest, HostilePathsAreRefusedWithTheirReason) {
    test::ScratchFolder folder;
    const std::string dir = folder.File("dir");
    std::filesystem::create_directory(dir);
    const std::string fifo = folder.File("fifo");
    // Opening a FIFO only for writing normally blocks until a reader appears. Nothing here opens
    // the read end, so an Open that waited would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string linkToFifo = folder.File("link-to-fifo");
    std::filesystem::create_symlink(fifo, linkToFifo);
    const std::string plain = folder.File("plain");
    // The temporary stream closes at the end of the statement, so the file exists before a case
    // uses it as a folder.
    std::ofstream(plain) << "x";

    const struct {
        const char* name;
        std::string path;
        // Holds either NotRegularFile or a plain errno value, since Open reports both through one
        // int.
        int expected;
    } cases[] = {
        {"a directory", dir, CaptureOutputFile::NotRegularFile},
        {"a FIFO without a reader", fifo, CaptureOutputFile::NotRegularFile},
        {"a link to a FIFO", linkToFifo, CaptureOutputFile::NotRegularFile},
        {"a character device", "/dev/null", CaptureOutputFile::NotRegularFile},
        {"a folder that does not exist", folder.File("missing/x.pcapng"), ENOENT},
        {"a file used as a folder", plain + "/x.pcapng", ENOTDIR},
        {"an empty path", "", ENOENT},
        {"a name too long", folder.File(std::string(300, 'n')), ENAMETOOLONG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each case keeps one refusal from affecting the next.
        LocalCaptureOutputFile file;
        EXPECT_EQ(file.Open(c.path), c.expected);
    }
    EXPECT_EQ(OutputFileErrorText(CaptureOutputFile::NotRegularFile), "it is not a regular file");
    EXPECT_EQ(OutputFileErrorText(ENOSPC), "No space left on device");
}

TEST(CaptureOutputFileTest, ARegularFileIsEmptiedWrittenAndCut) {
    test::ScratchFolder folder;
    const std::string path = folder.File("old.pcapng");
    std::ofstream(path) << "an older recording, longer than what comes";
    const std::string link = folder.File("link.pcapng");
    std::filesystem::create_symlink(path, link);

    LocalCaptureOutputFile file;
    ASSERT_EQ(file.Open(link), 0) << "a link to a regular file is followed";
    // Must be checked before the write: the later cut to 4 bytes would give the same final size
    // even if the 42 old bytes had never been cleared.
    EXPECT_EQ(SizeOf(path), 0u);
    const std::uint8_t bytes[] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(file.Write(bytes, sizeof bytes), 6);
    // Six bytes were written, so this drops the last two and leaves 4.
    EXPECT_EQ(file.Truncate(4), 0);
    EXPECT_EQ(file.Close(), 0);
    EXPECT_EQ(SizeOf(path), 4u);
    // The link must survive as a link, with the bytes landing in its target.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(file.Close(), 0) << "closing twice is harmless";
}

} // namespace
} // namespace capture
