/*
 * Supplies a reader's bytes from a file descriptor or from the caller's memory, each read
 * continuing where the last one stopped, with file failures thrown as CaptureFileError under the
 * path's name.
 */
#include "capture/ByteSource.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "capture/CaptureFileError.h"

namespace capture {

FileByteSource::FileByteSource(const std::string& path) : path_(path) {
    // Non-blocking, so that opening a FIFO with no writer returns at once; the type check
    // below then refuses it.
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) {
        throw CaptureFileError(path_, 0, std::string("cannot open: ") + std::strerror(errno));
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        // Saved first, since close may change errno before the message is built.
        const int error = errno;
        ::close(fd_);
        throw CaptureFileError(path_, 0, std::string("cannot inspect: ") + std::strerror(error));
    }
    // The descriptor is closed by hand before each throw, because the destructor does not run for
    // an object whose constructor throws.
    if (!S_ISREG(st.st_mode)) {
        ::close(fd_);
        throw CaptureFileError(path_, 0,
                               S_ISDIR(st.st_mode) ? "is a directory, not a capture file"
                                                   : "is not a regular file");
    }
    size_ = static_cast<std::uint64_t>(st.st_size);
}

FileByteSource::~FileByteSource() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::size_t FileByteSource::Read(std::span<std::uint8_t> out) {
    // Repeats only when a signal interrupted the read; a short count is returned as it is.
    for (;;) {
        const ssize_t n = ::read(fd_, out.data(), out.size());
        if (n >= 0) {
            return static_cast<std::size_t>(n);
        }
        if (errno != EINTR) {
            throw CaptureFileError(path_, 0, std::string("read failed: ") + std::strerror(errno));
        }
    }
}

std::size_t MemoryByteSource::Read(std::span<std::uint8_t> out) {
    // With 10 bytes held and 8 taken, a request for 4 gives 2, and the next gives 0.
    const std::size_t n = std::min(out.size(), bytes_.size() - position_);
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(position_), n, out.begin());
    position_ += n;
    return n;
}

} // namespace capture
