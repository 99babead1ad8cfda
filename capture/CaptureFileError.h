#pragma once

// The error of reading a capture file: what went wrong, in which file and at which byte.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace capture {

class CaptureFileError : public std::runtime_error {
public:
    // what() is "<path>: <reason> at byte <offset>".
    CaptureFileError(std::string path, std::uint64_t offset, std::string reason);

    std::string path;
    std::uint64_t offset;
    std::string reason;
};

} // namespace capture
