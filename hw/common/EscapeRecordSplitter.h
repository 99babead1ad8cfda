#pragma once

// Splits a capture stream framed by the escape byte 0xEC into records: 0xEC 0xEC is a data byte
// 0xEC, 0xEC X starts a record whose header byte is X. A record is handed on
// when the next one starts, so records and escapes may be cut anywhere by transfer boundaries.
// Owned by the Kestrel A1 and Meridian B2 stream decoders; the record handler is a template
// argument so that the byte path is a test and an append, with no indirect call.

#include <cstdint>
#include <cstring>
#include <vector>

class EscapeRecordSplitter {
public:
    static constexpr std::uint8_t Escape = 0xEC;

    // reserve: the record length the buffer is sized for up front.
    explicit EscapeRecordSplitter(std::size_t reserve);

    // Forgets a partly received record and a pending escape: the state at recording start.
    void Reset();

    // Feeds one transfer. Each record completed goes to handle(std::vector<std::uint8_t>&),
    // which may rewrite the record in place and returns false to stop: Feed then returns false
    // and does not look at the bytes after that record.
    template <class Handler>
    bool Feed(const std::uint8_t* bytes, std::uint32_t count, Handler&& handle);

private:
    bool escapePending_ = false;
    std::vector<std::uint8_t> record_;
};

template <class Handler>
bool EscapeRecordSplitter::Feed(const std::uint8_t* bytes, std::uint32_t count, Handler&& handle) {
    const std::uint8_t* p = bytes;
    const std::uint8_t* const end = bytes + count;
    while (p < end) {
        if (escapePending_) {
            const std::uint8_t b = *p++;
            if (b != Escape && !record_.empty()) {
                if (!handle(record_)) {
                    return false;
                }
                record_.clear();
            }
            escapePending_ = false;
            record_.push_back(b);
            continue;
        }
        // Plain bytes up to the next escape byte go to the record in one append.
        const auto* escape = static_cast<const std::uint8_t*>(std::memchr(p, Escape, end - p));
        const std::uint8_t* stop = escape != nullptr ? escape : end;
        record_.insert(record_.end(), p, stop);
        if (escape == nullptr) {
            break;
        }
        escapePending_ = true;
        p = escape + 1;
    }
    return true;
}
