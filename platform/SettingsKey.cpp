#include "platform/SettingsKey.h"

#include "platform/RegularFile.h"
#include "platform/SettingsText.h"

#include <cstdlib>
#include <mutex>

namespace platform {

namespace {

// Serialises the read-modify-write of the settings file within the process.
std::mutex fileMutex;

// The file's lines. Only a file that is not there at all reads as empty and may be created;
// one that cannot be read (not a regular file, no permission, too large, a dangling link) is
// an error and is never written.
ErrorCode ReadLines(const std::filesystem::path& path, SettingsLines& lines) {
    std::string bytes;
    const ErrorCode error = ReadRegularFile(path, SettingsKey::MaxFileBytes, bytes);
    if (error != ErrorSuccess && error != ErrorFileNotFound) {
        return error;
    }
    lines = SplitSettingsLines(bytes);
    return ErrorSuccess;
}

ErrorCode WriteLines(const std::filesystem::path& path, const SettingsLines& lines) {
    const std::string text = JoinSettingsLines(lines);
    if (text.size() > SettingsKey::MaxFileBytes) {
        return ErrorFileTooLarge; // it could not be read back
    }
    return ReplaceRegularFile(path, text);
}

bool HasLineBreak(const std::wstring& text) {
    return text.find_first_of(L"\r\n") != std::wstring::npos;
}

} // namespace

std::filesystem::path SettingsKey::FilePath() {
    std::filesystem::path base;
    // Only an absolute XDG_CONFIG_HOME names the folder; a relative one ("config",
    // "~/.config") would name a different folder in every working directory and is passed
    // over, as the XDG base directory rules ask.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config == '/') {
        base = config;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home) {
        base = std::filesystem::path(home) / ".config";
    } else {
        base = ".config";
    }
    return base / "lattice" / "settings.ini";
}

ErrorCode SettingsKey::Open(const std::wstring& subKey) {
    if (subKey.empty() || HasLineBreak(subKey) ||
        subKey.find_first_of(L"[]") != std::wstring::npos) {
        return ErrorInvalidParameter;
    }
    std::lock_guard lock(fileMutex);
    const auto path = FilePath();
    SettingsLines lines;
    if (const ErrorCode error = ReadLines(path, lines); error != ErrorSuccess) {
        return error;
    }
    if (!HasSettingsSection(lines, subKey)) {
        AddSettingsSection(lines, subKey);
        if (const ErrorCode error = WriteLines(path, lines); error != ErrorSuccess) {
            return error;
        }
    }
    subKey_ = subKey;
    return ErrorSuccess;
}

ErrorCode SettingsKey::QueryString(const std::wstring& name, void* data,
                                   std::uint32_t& size) const {
    if (!IsOpen()) {
        return ErrorInvalidHandle;
    }
    SettingsLines lines;
    {
        std::lock_guard lock(fileMutex);
        if (const ErrorCode error = ReadLines(FilePath(), lines); error != ErrorSuccess) {
            return error;
        }
    }
    return QuerySettingsString(lines, subKey_, name, data, size);
}

ErrorCode SettingsKey::SetString(const std::wstring& name, const std::wstring& value) {
    if (!IsOpen()) {
        return ErrorInvalidHandle;
    }
    if (name.find(L'=') != std::wstring::npos || HasLineBreak(name) || HasLineBreak(value)) {
        return ErrorInvalidParameter;
    }
    std::lock_guard lock(fileMutex);
    const auto path = FilePath();
    SettingsLines lines;
    if (const ErrorCode error = ReadLines(path, lines); error != ErrorSuccess) {
        return error;
    }
    StoreSettingsString(lines, subKey_, name, value);
    return WriteLines(path, lines);
}

} // namespace platform
