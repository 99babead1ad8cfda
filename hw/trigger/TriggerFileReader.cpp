#include "hw/trigger/TriggerFileReader.h"

bool TriggerFileReader::ReadLine(std::wstring& line) {
    bytes_.clear();
    std::streambuf* buffer = in_.rdbuf();
    if (tooLong_ || buffer == nullptr || !in_.good()) {
        return false;
    }
    bool ended = false; // by LF
    for (;;) {
        const auto c = buffer->sbumpc();
        if (std::char_traits<char>::eq_int_type(c, std::char_traits<char>::eof())) {
            in_.setstate(std::ios::eofbit);
            break;
        }
        if (c == '\n') {
            ended = true;
            break;
        }
        // The bound is on the line without its end: a CR that the LF after it ends is no
        // part of the line.
        if (bytes_.size() == MaxLineBytes && !(c == '\r' && buffer->sgetc() == '\n')) {
            tooLong_ = true;
            in_.setstate(std::ios::failbit);
            return false;
        }
        bytes_.push_back(std::char_traits<char>::to_char_type(c));
    }
    if (!ended && bytes_.empty()) {
        in_.setstate(std::ios::failbit);
        return false; // nothing was left
    }
    if (ended && !bytes_.empty() && bytes_.back() == '\r') {
        bytes_.pop_back();
    }
    line.assign(bytes_.size(), L'\0');
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        line[i] = static_cast<wchar_t>(static_cast<unsigned char>(bytes_[i]));
    }
    return true;
}
