#pragma once

// Whole-file reads and replacements of the small text files a user edits (the settings
// file, trigger configuration files). Only regular files are read or replaced: a FIFO, a
// device or a directory at the path is refused before it is opened, so no call ever waits
// on one. A symbolic link is followed; a replacement goes to the link's target and keeps the
// link.

#include "platform/SystemErrors.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// Reads the regular file at `path` into `bytes` (left empty on failure). Errors:
// 2 nothing at the path (no file and no link); 3 a link whose target is missing, or a path
// through something that is not a directory; 5 not a regular file or not readable;
// 223 larger than `maxBytes`; others as the system reports them.
ErrorCode ReadRegularFile(const std::filesystem::path& path, std::size_t maxBytes,
                          std::string& bytes);

// Replaces the content of the regular file at `path` (or of the regular file a link there
// points to) with `bytes`, through a temporary file beside it that is renamed over it; the
// file's permission bits are kept. Creates the file, and the directories above it, when
// nothing is at the path. Error 5 when something other than a regular file or a link to one
// is there, 3 for a link whose target is missing.
ErrorCode ReplaceRegularFile(const std::filesystem::path& path, std::string_view bytes);

} // namespace platform
