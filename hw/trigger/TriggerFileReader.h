// Reads the lines of a trigger configuration file: single-byte characters, each widened to
// one wchar_t; a line ends at LF, and a CR right before the LF is dropped with it.
#pragma once

#include <istream>
#include <string>

class TriggerFileReader {
public:
    explicit TriggerFileReader(std::istream& in) : in_(in) {}

    // The next line without its end; false when nothing is left or reading fails.
    bool ReadLine(std::wstring& line);

private:
    std::istream& in_;
    std::string bytes_;
};
