#pragma once

// SettingsKey: one key of the current user's settings with string values, as the
// recording options read them. All keys live in one plain text file a user can edit,
// $XDG_CONFIG_HOME/lattice/settings.ini when that is an absolute path, else
// ~/.config/lattice/settings.ini:
//
//     [Software\Quillon\Scopeline\Recording]
//     FrontEnd:flyingProbe=true
//
// A value's data is its text as UTF-16 with the terminating zero, so a value of n
// characters needs 2 * n + 2 bytes. Nothing is cached: every call reads the file again.
//
// The file is created only when nothing is at its path. A file that cannot be read (not a
// regular file, no permission, larger than MaxFileBytes, a link to nothing) is left exactly
// as it is: opening the key and reading from it fail. A symbolic link is followed, and
// writing replaces the link's target.

#include "platform/SystemErrors.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace platform {

class SettingsKey {
public:
    SettingsKey() = default;
    SettingsKey(const SettingsKey&) = delete;
    SettingsKey& operator=(const SettingsKey&) = delete;
    ~SettingsKey() = default;

    // A settings file is a few lines; a larger one is refused, never read in part.
    static constexpr std::size_t MaxFileBytes = 1 << 20;

    // Opens the key, creating it (and the file) when missing. Error 87 for a name that
    // cannot be stored (empty, or holding '[', ']' or a line break); the errors of
    // ReadRegularFile for a file that cannot be read.
    ErrorCode Open(const std::wstring& subKey);
    bool IsOpen() const { return !subKey_.empty(); }
    void Close() { subKey_.clear(); }

    // Reads the data of value `name` into `data`, which holds `size` bytes. On return
    // `size` is the data's length in bytes. Error 2 when the value is missing, 234 when the
    // data is larger than the buffer (nothing is copied), 6 when the key is not open.
    ErrorCode QueryString(const std::wstring& name, void* data, std::uint32_t& size) const;

    // Stores value `name` with the text `value`. Error 87 for a name holding '=' or a line
    // break, or a value holding a line break.
    ErrorCode SetString(const std::wstring& name, const std::wstring& value);

    // The file every key lives in.
    static std::filesystem::path FilePath();

private:
    std::wstring subKey_;
};

} // namespace platform
