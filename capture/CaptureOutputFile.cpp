#include "capture/CaptureOutputFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace capture {

LocalCaptureOutputFile::~LocalCaptureOutputFile() {
    Close();
}

int LocalCaptureOutputFile::Open(const std::string& path) {
    Close();
    // Something that is not a regular file is refused before it is opened (opening a FIFO
    // would wait for a reader); a link is followed.
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        return NotRegularFile;
    }
    // O_NONBLOCK keeps a FIFO put there since the check from holding the open; O_TRUNC is left
    // out until the file is known to be regular.
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (fd < 0) {
        return errno == ENXIO ? NotRegularFile : errno;
    }
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return NotRegularFile;
    }
    if (::fcntl(fd, F_SETFL, 0) != 0 || ::ftruncate(fd, 0) != 0) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    fd_ = fd;
    return 0;
}

long LocalCaptureOutputFile::Write(const std::uint8_t* data, std::size_t size) {
    for (;;) {
        const ssize_t n = ::write(fd_, data, size);
        if (n > 0) {
            return static_cast<long>(n);
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        return n < 0 ? -errno : -EIO;
    }
}

int LocalCaptureOutputFile::Truncate(std::uint64_t size) {
    return ::ftruncate(fd_, static_cast<off_t>(size)) == 0 ? 0 : errno;
}

int LocalCaptureOutputFile::Close() {
    if (fd_ < 0) {
        return 0;
    }
    const int result = ::close(fd_);
    fd_ = -1;
    // Linux closes the descriptor even when close reports an error; EINTR is no data loss.
    return result == 0 || errno == EINTR ? 0 : errno;
}

std::string OutputFileErrorText(int error) {
    if (error == CaptureOutputFile::NotRegularFile) {
        return "it is not a regular file";
    }
    const char* text = ::strerrordesc_np(error);
    return text != nullptr ? text : "error " + std::to_string(error);
}

} // namespace capture
