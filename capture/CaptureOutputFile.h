#pragma once

// The file a capture writer saves into, behind a small interface so that tests can put in a
// file whose writes stall (a slow disk) or fail (a full disk). Errors are errno values.
// Used by one thread at a time: Open on the thread that opens the writer, the rest on the
// writer thread, Close on whichever ends the saving.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace capture {

class CaptureOutputFile {
public:
    // Open's error when something other than a regular file is at the path (a directory, a
    // FIFO, a device): it is refused without being waited on.
    static constexpr int NotRegularFile = -1;

    virtual ~CaptureOutputFile() = default;
    // Creates the file, or empties the regular file at the path. 0, an errno value or
    // NotRegularFile.
    virtual int Open(const std::string& path) = 0;
    // Writes up to `size` bytes: the count written (at least 1), or minus an errno value.
    virtual long Write(const std::uint8_t* data, std::size_t size) = 0;
    // Cuts the file to `size` bytes: 0 or an errno value.
    virtual int Truncate(std::uint64_t size) = 0;
    // 0 or an errno value; the file is closed either way.
    virtual int Close() = 0;
};

// The file on the local file system: open(2), write(2), ftruncate(2), close(2).
class LocalCaptureOutputFile : public CaptureOutputFile {
public:
    ~LocalCaptureOutputFile() override;
    int Open(const std::string& path) override;
    long Write(const std::uint8_t* data, std::size_t size) override;
    int Truncate(std::uint64_t size) override;
    int Close() override;

private:
    int fd_ = -1;
};

// The system's text of an Open, Write, Truncate or Close error ("No space left on device").
std::string OutputFileErrorText(int error);

} // namespace capture
