#pragma once

// Output files for the writer tests: a file on disk whose writes can be held (a disk that
// stalls) and which runs out of room after a given number of bytes (a full disk: the write
// that reaches the limit is cut short, the next one fails with ENOSPC).

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <mutex>

#include "capture/CaptureOutputFile.h"

namespace capture::test {

class TestOutputFile : public CaptureOutputFile {
public:
    explicit TestOutputFile(std::uint64_t room = std::numeric_limits<std::uint64_t>::max())
        : room_(room) {}

    // Writes wait until Let (bounded, so a broken test cannot hang).
    void Hold() {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    void Let() {
        std::lock_guard lock(mutex_);
        held_ = false;
        changed_.notify_all();
    }
    // True once a write waits at the gate.
    bool Waiting() const {
        std::lock_guard lock(mutex_);
        return waiting_;
    }

    int Open(const std::string& path) override { return file_.Open(path); }
    long Write(const std::uint8_t* data, std::size_t size) override {
        {
            std::unique_lock lock(mutex_);
            waiting_ = held_;
            changed_.wait_for(lock, std::chrono::seconds(60), [this] { return !held_; });
            waiting_ = false;
        }
        if (size_ >= room_) {
            return -ENOSPC;
        }
        const std::uint64_t n = std::min<std::uint64_t>(size, room_ - size_);
        const long written = file_.Write(data, static_cast<std::size_t>(n));
        if (written > 0) {
            size_ += static_cast<std::uint64_t>(written);
        }
        return written;
    }
    int Truncate(std::uint64_t size) override {
        const int error = file_.Truncate(size);
        if (error == 0) {
            size_ = size;
        }
        return error;
    }
    int Close() override { return file_.Close(); }

private:
    LocalCaptureOutputFile file_;
    const std::uint64_t room_;
    std::uint64_t size_ = 0; // writer thread only
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;    // guarded by mutex_
    bool waiting_ = false; // guarded by mutex_
};

} // namespace capture::test
