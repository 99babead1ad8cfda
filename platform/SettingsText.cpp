/*
 * Looks up and edits named values in text held as a vector of lines. Bytes are split into lines,
 * the query and store functions work on that vector, and joining turns it back into bytes; no
 * state is kept between calls. Query and store both find the section line by exact comparison,
 * then scan the lines below it for the name. Names arrive as wide strings and are converted to
 * UTF-8 first, so matching is bytewise and case-sensitive.
 */
#include "platform/SettingsText.h"

#include "platform/TextEncoding.h"

namespace platform {

namespace {

std::string SectionHeader(std::wstring_view subKey) {
    std::string header(1, '[');
    header.append(ToUtf8(subKey)).push_back(']');
    return header;
}

bool IsSection(const std::string& line) {
    return line.size() >= 2 && line.front() == '[' && line.back() == ']';
}

// Index of the key's header line, or lines.size() when the key is missing.
std::size_t FindSection(const SettingsLines& lines, const std::string& header) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == header) {
            return i;
        }
    }
    return lines.size();
}

// Index of the value's line inside the key starting at `section`, or 0 when missing; the
// first line of that name counts. `sectionEnd` is the index after the key's last line.
std::size_t FindValue(const SettingsLines& lines, std::size_t section, const std::string& name,
                      std::size_t& sectionEnd) {
    // 0 can stand for "missing" because the scan starts at section + 1, so a real hit is at least
    // 1.
    std::size_t found = 0;
    std::size_t i = section + 1;
    for (; i < lines.size() && !IsSection(lines[i]); ++i) {
        const auto equals = lines[i].find('=');
        // The '=' must sit right after the name: for "Rate", the line "Rate2=5" has it at 5
        // instead of 4 and is passed over. The loop runs on after a hit because sectionEnd is
        // still needed.
        if (found == 0 && equals == name.size() && lines[i].compare(0, equals, name) == 0) {
            found = i;
        }
    }
    sectionEnd = i;
    return found;
}

} // namespace

SettingsLines SplitSettingsLines(std::string_view bytes) {
    SettingsLines lines;
    while (!bytes.empty()) {
        const auto end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end);
        // Without a final LF the rest of the bytes is the last line. "a" plus LF gives one line,
        // with no empty line after it.
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.emplace_back(line);
    }
    return lines;
}

std::string JoinSettingsLines(const SettingsLines& lines) {
    std::string text;
    for (const auto& line : lines) {
        // A line that ends in CR keeps it: reading drops only the CR right before the LF.
        text.append(line).append(!line.empty() && line.back() == '\r' ? "\r\n" : "\n");
    }
    return text;
}

bool HasSettingsSection(const SettingsLines& lines, std::wstring_view subKey) {
    return FindSection(lines, SectionHeader(subKey)) != lines.size();
}

void AddSettingsSection(SettingsLines& lines, std::wstring_view subKey) {
    lines.push_back(SectionHeader(subKey));
}

ErrorCode QuerySettingsString(const SettingsLines& lines, std::wstring_view subKey,
                              std::wstring_view name, void* data, std::uint32_t& size) {
    const auto section = FindSection(lines, SectionHeader(subKey));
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
    // The capacity is saved before size is overwritten, so the needed length is also reported when
    // measuring or when the buffer is too small. "ab" needs 3 units, 6 bytes.
    const std::uint32_t available = size;
    size = needed;
    if (data == nullptr) {
        return ErrorSuccess;
    }
    if (needed > available) {
        return ErrorMoreData;
    }
    auto* out = static_cast<std::uint8_t*>(data);
    for (std::size_t i = 0; i < units.size(); ++i) {
        // Writing single bytes gives the same order on every host and asks no alignment of data.
        out[2 * i] = static_cast<std::uint8_t>(units[i] & 0xFF);
        out[2 * i + 1] = static_cast<std::uint8_t>(units[i] >> 8);
    }
    return ErrorSuccess;
}

void StoreSettingsString(SettingsLines& lines, std::wstring_view subKey, std::wstring_view name,
                         std::wstring_view value) {
    const auto header = SectionHeader(subKey);
    const auto section = FindSection(lines, header);
    if (section == lines.size()) {
        lines.push_back(header);
    }
    const auto utf8Name = ToUtf8(name);
    std::size_t sectionEnd = 0;
    // For a key just added, section is the old line count and thus the new header's index; the
    // scan finds nothing and sectionEnd is the end of the vector.
    const auto line = FindValue(lines, section, utf8Name, sectionEnd);
    std::string text = utf8Name;
    text.push_back('=');
    text.append(ToUtf8(value));
    if (line != 0) {
        lines[line] = text;
    } else {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(sectionEnd), text);
    }
}

} // namespace platform
