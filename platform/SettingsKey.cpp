#include "platform/SettingsKey.h"

#include "platform/TextEncoding.h"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <system_error>
#include <vector>

namespace platform {

namespace {

// Serialises the read-modify-write of the settings file within the process.
std::mutex fileMutex;

std::vector<std::string> ReadLines(const std::filesystem::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

ErrorCode FromErrno(int error) {
    switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
        return ErrorAccessDenied;
    case ENOENT:
    case ENOTDIR:
        return ErrorPathNotFound;
    case ENOMEM:
        return ErrorNotEnoughMemory;
    default:
        return ErrorGenFailure;
    }
}

ErrorCode WriteLines(const std::filesystem::path& path, const std::vector<std::string>& lines) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) {
        return FromErrno(ec.value());
    }
    auto temporary = path;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) {
            return FromErrno(errno);
        }
        for (const auto& line : lines) {
            out << line << '\n';
        }
        if (!out.flush()) {
            return FromErrno(errno);
        }
    }
    std::filesystem::rename(temporary, path, ec);
    return ec ? FromErrno(ec.value()) : ErrorSuccess;
}

std::string SectionHeader(const std::wstring& subKey) {
    std::string header(1, '[');
    header.append(ToUtf8(subKey)).push_back(']');
    return header;
}

bool IsSection(const std::string& line) {
    return line.size() >= 2 && line.front() == '[' && line.back() == ']';
}

// Index of the key's header line, or lines.size() when the key is missing.
std::size_t FindSection(const std::vector<std::string>& lines, const std::string& header) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == header) {
            return i;
        }
    }
    return lines.size();
}

// Index of the value's line inside the key starting at `section`, or 0 when missing.
std::size_t FindValue(const std::vector<std::string>& lines, std::size_t section,
                      const std::string& name, std::size_t& sectionEnd) {
    std::size_t found = 0;
    std::size_t i = section + 1;
    for (; i < lines.size() && !IsSection(lines[i]); ++i) {
        const auto equals = lines[i].find('=');
        if (found == 0 && equals != std::string::npos && lines[i].compare(0, equals, name) == 0 &&
            equals == name.size()) {
            found = i;
        }
    }
    sectionEnd = i;
    return found;
}

bool HasLineBreak(const std::wstring& text) {
    return text.find_first_of(L"\r\n") != std::wstring::npos;
}

} // namespace

std::filesystem::path SettingsKey::FilePath() {
    std::filesystem::path base;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config) {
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
    auto lines = ReadLines(path);
    const auto header = SectionHeader(subKey);
    if (FindSection(lines, header) == lines.size()) {
        lines.push_back(header);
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
    std::vector<std::string> lines;
    {
        std::lock_guard lock(fileMutex);
        lines = ReadLines(FilePath());
    }
    const auto section = FindSection(lines, SectionHeader(subKey_));
    if (section == lines.size()) {
        return ErrorFileNotFound;
    }
    const auto utf8Name = ToUtf8(name);
    std::size_t sectionEnd = 0;
    const auto line = FindValue(lines, section, utf8Name, sectionEnd);
    if (line == 0) {
        return ErrorFileNotFound;
    }
    auto units = ToUtf16(FromUtf8(std::string_view(lines[line]).substr(utf8Name.size() + 1)));
    units.push_back(0);
    const auto needed = static_cast<std::uint32_t>(units.size() * sizeof(std::uint16_t));
    const std::uint32_t available = size;
    size = needed;
    if (needed > available || data == nullptr) {
        return data == nullptr ? ErrorSuccess : ErrorMoreData;
    }
    auto* out = static_cast<std::uint8_t*>(data);
    for (std::size_t i = 0; i < units.size(); ++i) {
        out[2 * i] = static_cast<std::uint8_t>(units[i] & 0xFF);
        out[2 * i + 1] = static_cast<std::uint8_t>(units[i] >> 8);
    }
    return ErrorSuccess;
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
    auto lines = ReadLines(path);
    const auto header = SectionHeader(subKey_);
    auto section = FindSection(lines, header);
    if (section == lines.size()) {
        lines.push_back(header);
    }
    const auto utf8Name = ToUtf8(name);
    std::size_t sectionEnd = 0;
    const auto line = FindValue(lines, section, utf8Name, sectionEnd);
    std::string text = utf8Name;
    text.push_back('=');
    text.append(ToUtf8(value));
    if (line != 0) {
        lines[line] = text;
    } else {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(sectionEnd), text);
    }
    return WriteLines(path, lines);
}

} // namespace platform
