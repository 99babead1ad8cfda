#pragma once

// Where a capture reader's bytes come from: a regular file read in chunks, or bytes already in
// memory (tests, the fuzzer). The reader pulls through its own bounded buffer.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace capture {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Copies up to out.size() bytes; returns how many, 0 only at the end. Throws
    // CaptureFileError on a read failure.
    virtual std::size_t Read(std::span<std::uint8_t> out) = 0;
    // Total bytes the source holds (the file's size when it was opened).
    virtual std::uint64_t Size() const = 0;
    // The name used in error messages (the path for a file).
    virtual const std::string& Name() const = 0;
};

// A regular file, opened read-only and non-blocking so that a FIFO or device at the path is
// refused instead of waited on; anything but a regular file is refused with CaptureFileError.
class FileByteSource : public ByteSource {
public:
    explicit FileByteSource(const std::string& path);
    ~FileByteSource() override;
    FileByteSource(const FileByteSource&) = delete;
    FileByteSource& operator=(const FileByteSource&) = delete;

    std::size_t Read(std::span<std::uint8_t> out) override;
    std::uint64_t Size() const override { return size_; }
    const std::string& Name() const override { return path_; }

private:
    std::string path_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

// Bytes owned by the caller, which keeps them alive while the source is read.
class MemoryByteSource : public ByteSource {
public:
    MemoryByteSource(std::span<const std::uint8_t> bytes, std::string name)
        : bytes_(bytes), name_(std::move(name)) {}

    std::size_t Read(std::span<std::uint8_t> out) override;
    std::uint64_t Size() const override { return bytes_.size(); }
    const std::string& Name() const override { return name_; }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
    std::string name_;
};

} // namespace capture
