// Reads the lines of a trigger configuration file: single-byte characters, each widened to
// one wchar_t; a line ends at LF, and a CR right before the LF is dropped with it. A line
// longer than MaxLineBytes is not read: the reader stops there and says so.
#pragma once

#include <cstddef>
#include <istream>
#include <string>

class TriggerFileReader {
public:
    // Far above any trigger setting line (the longest, a data pattern, is about 150 bytes).
    static constexpr std::size_t MaxLineBytes = 64 * 1024;

    explicit TriggerFileReader(std::istream& in) : in_(in) {}

    // The next line without its end; false when nothing is left, reading fails or the line is
    // longer than MaxLineBytes (then LineTooLong() is true).
    bool ReadLine(std::wstring& line);
    bool LineTooLong() const { return tooLong_; }

private:
    std::istream& in_;
    std::string bytes_;
    bool tooLong_ = false;
};
