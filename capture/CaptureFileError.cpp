/*
 * Formats the message in the base initializer, which runs before the members move the strings
 * away.
 */
#include "capture/CaptureFileError.h"

#include <utility>

namespace capture {

CaptureFileError::CaptureFileError(std::string path_, std::uint64_t offset_, std::string reason_)
    : std::runtime_error(path_ + ": " + reason_ + " at byte " + std::to_string(offset_)),
      path(std::move(path_)), offset(offset_), reason(std::move(reason_)) {}

} // namespace capture
