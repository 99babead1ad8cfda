#pragma once

// Splits a capture stream framed by the escape byte 0xEC into records: 0xEC 0xEC is a data byte
// 0xEC, 0xEC X starts a record whose header byte is X. A record is handed on
// when the next one starts, so records and escapes may be cut anywhere by transfer boundaries.
// Owned by the Kestrel A1 and Meridian B2 stream decoders; the record handler is a template
// argument so that the byte path is a search for the next escape, with no indirect call.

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

    // Feeds one transfer. Each record completed goes to handle(const std::uint8_t* record,
    // std::size_t size) (size >= 1), which returns false to stop: Feed then returns false and
    // does not look at the bytes after that record. A record that lies whole in the transfer
    // and holds no escaped 0xEC is handed over where it lies; one that began in an earlier
    // transfer or holds an escaped 0xEC is collected first. Either way the handler may only
    // read it, and only during the call.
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
    if (escapePending_ && p < end) {
        // The previous transfer ended in 0xEC: the first byte says what it meant.
        escapePending_ = false;
        if (*p == Escape) {
            record_.push_back(Escape);
            ++p;
        } else if (!record_.empty()) {
            if (!handle(static_cast<const std::uint8_t*>(record_.data()), record_.size())) {
                return false;
            }
            record_.clear(); // *p starts the next record, read below
        }
    }
    while (p < end) {
        const auto* escape = static_cast<const std::uint8_t*>(std::memchr(p, Escape, end - p));
        if (escape == nullptr || escape + 1 == end) {
            // The record goes on in the next transfer (which also says what a last 0xEC means).
            const std::uint8_t* stop = escape != nullptr ? escape : end;
            record_.insert(record_.end(), p, stop);
            escapePending_ = escape != nullptr;
            return true;
        }
        if (escape[1] == Escape) {
            record_.insert(record_.end(), p, escape + 1); // keeps one 0xEC as a data byte
            p = escape + 2;
            continue;
        }
        if (record_.empty()) {
            if (escape > p && !handle(p, static_cast<std::size_t>(escape - p))) {
                return false;
            }
        } else {
            record_.insert(record_.end(), p, escape);
            if (!handle(static_cast<const std::uint8_t*>(record_.data()), record_.size())) {
                return false;
            }
            record_.clear();
        }
        p = escape + 1; // the next record starts with the byte after the escape
    }
    return true;
}
