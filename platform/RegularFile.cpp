#include "platform/RegularFile.h"

#include "platform/ErrnoError.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace platform {

namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int Get() const { return fd_; }
    // Closes now and reports whether the close succeeded (a write may fail only here).
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// The error for a path that stat() could not follow: a dangling link is not "nothing there".
ErrorCode StatError(const std::filesystem::path& path, int error) {
    struct stat link {};
    if (error == ENOENT && ::lstat(path.c_str(), &link) == 0) {
        return ErrorPathNotFound;
    }
    return ErrorFromErrno(error);
}

bool TooLarge(const struct stat& st, std::size_t maxBytes) {
    return st.st_size < 0 || static_cast<std::uintmax_t>(st.st_size) > maxBytes;
}

} // namespace

ErrorCode ReadRegularFile(const std::filesystem::path& path, std::size_t maxBytes,
                          std::string& bytes) {
    bytes.clear();
    // Look before opening: opening a FIFO for reading waits for a writer, and opening a
    // device may have effects of its own.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return StatError(path, errno);
    }
    if (!S_ISREG(st.st_mode)) {
        return ErrorAccessDenied;
    }
    if (TooLarge(st, maxBytes)) {
        return ErrorFileTooLarge;
    }
    // Non-blocking, and checked again on the descriptor: the path may have been replaced
    // between the look and the open.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.Get() < 0) {
        return ErrorFromErrno(errno);
    }
    if (::fstat(file.Get(), &st) != 0) {
        return ErrorFromErrno(errno);
    }
    if (!S_ISREG(st.st_mode)) {
        return ErrorAccessDenied;
    }
    if (TooLarge(st, maxBytes)) {
        return ErrorFileTooLarge;
    }
    // The file may still grow while it is read: read at most one byte more than allowed.
    std::string content(static_cast<std::size_t>(st.st_size) + 1, '\0');
    std::size_t length = 0;
    for (;;) {
        if (length == content.size()) {
            if (content.size() > maxBytes) {
                return ErrorFileTooLarge;
            }
            content.resize(std::min(maxBytes + 1, content.size() + 4096));
        }
        const ssize_t count = ::read(file.Get(), content.data() + length, content.size() - length);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return ErrorFromErrno(errno);
        }
        if (count == 0) {
            break;
        }
        length += static_cast<std::size_t>(count);
    }
    if (length > maxBytes) {
        return ErrorFileTooLarge;
    }
    content.resize(length);
    bytes = std::move(content);
    return ErrorSuccess;
}

ErrorCode ReplaceRegularFile(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::path target = path;
    mode_t mode = 0666; // a new file: the umask applies
    bool exists = false;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            const std::unique_ptr<char, decltype(&std::free)> real(
                ::realpath(path.c_str(), nullptr), &std::free);
            if (!real) {
                return StatError(path, errno);
            }
            target = real.get();
            if (::stat(target.c_str(), &st) != 0) {
                return ErrorFromErrno(errno);
            }
        }
        if (!S_ISREG(st.st_mode)) {
            return ErrorAccessDenied;
        }
        mode = st.st_mode & 07777;
        exists = true;
    } else if (errno != ENOENT) {
        return ErrorFromErrno(errno);
    } else if (!path.parent_path().empty()) {
        // A bare file name lies in the current directory, which is there: creating an empty
        // path's directories would fail.
        std::error_code ec;
        std::filesystem::create_directories(path.parent_path(), ec);
        if (ec) {
            return ErrorFromErrno(ec.value());
        }
    }

    auto temporary = target;
    temporary += ".tmp";
    // A temporary file left by an earlier run is replaced; a link there is not followed.
    ::unlink(temporary.c_str());
    FileDescriptor out(
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
    if (out.Get() < 0) {
        return ErrorFromErrno(errno);
    }
    const auto fail = [&](int error) {
        ::unlink(temporary.c_str());
        return ErrorFromErrno(error);
    };
    if (exists && ::fchmod(out.Get(), mode) != 0) {
        return fail(errno);
    }
    for (std::size_t written = 0; written < bytes.size();) {
        const ssize_t count = ::write(out.Get(), bytes.data() + written, bytes.size() - written);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(errno);
        }
        written += static_cast<std::size_t>(count);
    }
    if (::fsync(out.Get()) != 0 || !out.Close()) {
        return fail(errno);
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        return fail(errno);
    }
    return ErrorSuccess;
}

} // namespace platform
