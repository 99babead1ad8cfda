#pragma once

// The reader's window on its byte source: asks for the next n bytes, reads them in chunks of
// at least 64 KiB and keeps only what has not been consumed. Its memory is the largest
// request made, which the readers bound before they ask.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "capture/ByteSource.h"

namespace capture {

class ChunkBuffer {
public:
    explicit ChunkBuffer(std::unique_ptr<ByteSource> source);

    // Makes the next n bytes available; false when the source ends first.
    bool Ensure(std::size_t n);
    // The bytes made available (at least as many as the last successful Ensure asked for).
    std::span<const std::uint8_t> View() const { return {buffer_.data() + begin_, end_ - begin_}; }
    // Consumes n available bytes.
    void Consume(std::size_t n);
    // Consumes n bytes, available or not, without keeping them; false when the source ends
    // first.
    bool Skip(std::uint64_t n);
    // True when nothing is left.
    bool AtEnd();

    // Offset of the first unconsumed byte.
    std::uint64_t Offset() const { return offset_; }
    std::uint64_t Size() const { return source_->Size(); }
    const std::string& Name() const { return source_->Name(); }

private:
    std::size_t Fill(std::size_t wanted);

    std::unique_ptr<ByteSource> source_;
    std::vector<std::uint8_t> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    std::uint64_t offset_ = 0;
    bool ended_ = false;
};

} // namespace capture
