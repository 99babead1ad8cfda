/*
 * Slides a window from begin_ to end_ over one buffer, with offset_ as the source position of
 * begin_. Fill is the step that moves or resizes the buffer. Consume only advances the indexes, so
 * bytes already viewed stay in place until a later Ensure or Skip has to refill.
 */
#include "capture/ChunkBuffer.h"

#include <algorithm>
#include <cstring>

#include "capture/CaptureFileError.h"

namespace capture {

namespace {
constexpr std::size_t ChunkSize = 64 * 1024;
} // namespace

ChunkBuffer::ChunkBuffer(std::unique_ptr<ByteSource> source) : source_(std::move(source)) {}

std::size_t ChunkBuffer::Fill(std::size_t wanted) {
    // Keep the unconsumed bytes at the front, then read at least a chunk behind them.
    if (begin_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    const std::size_t capacity = std::max(wanted, ChunkSize);
    if (buffer_.size() < capacity) {
        buffer_.resize(capacity);
    }
    while (!ended_ && end_ < wanted) {
        std::size_t n = 0;
        try {
            n = source_->Read(
                std::span<std::uint8_t>(buffer_.data() + end_, buffer_.size() - end_));
        } catch (const CaptureFileError& e) {
            // Rethrown with the position of the failed read in the whole input: 100 bytes consumed
            // and 20 held give 120.
            throw CaptureFileError(e.path, offset_ + (end_ - begin_), e.reason);
        }
        if (n == 0) {
            ended_ = true;
        }
        end_ += n;
    }
    return end_ - begin_;
}

bool ChunkBuffer::Ensure(std::size_t n) {
    if (end_ - begin_ >= n) {
        return true;
    }
    return Fill(n) >= n;
}

void ChunkBuffer::Consume(std::size_t n) {
    // Callers must have ensured n bytes first, or begin_ would pass end_ and the size in View
    // would wrap.
    begin_ += n;
    offset_ += n;
}

bool ChunkBuffer::Skip(std::uint64_t n) {
    while (n > 0) {
        if (begin_ == end_ && Fill(1) == 0) {
            return false;
        }
        const std::size_t step =
            static_cast<std::size_t>(std::min<std::uint64_t>(n, end_ - begin_));
        Consume(step);
        n -= step;
    }
    return true;
}

bool ChunkBuffer::AtEnd() {
    return !Ensure(1);
}

} // namespace capture
