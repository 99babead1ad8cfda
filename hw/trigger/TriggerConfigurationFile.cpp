#include "hw/trigger/TriggerConfigurationFile.h"

#include "hw/trigger/TriggerFileReader.h"
#include "hw/trigger/TriggerSettings.h"
#include "platform/TextEncoding.h"

#include <fstream>
#include <string>

namespace {

bool IsSpace(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\v' || c == L'\f' || c == L'\r';
}

bool IsSeparator(wchar_t c) {
    return c == L':' || c == L'=';
}

std::wstring_view Trim(std::wstring_view text) {
    while (!text.empty() && IsSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Opens `path` (named in UTF-8 on this system) for reading; false when it cannot be opened.
bool OpenFile(const wchar_t* path, std::ifstream& file) {
    file.open(platform::ToUtf8(path), std::ios::in | std::ios::binary);
    return file.is_open();
}

} // namespace

void ApplyTriggerConfigurationLine(std::wstring_view line, TriggerConfiguration& record) {
    line = Trim(line);
    std::wstring_view fields[5];
    std::size_t count = 0;
    std::size_t i = 0;
    while (count < 5) {
        while (i < line.size() && IsSeparator(line[i])) {
            ++i;
        }
        if (i == line.size()) {
            break;
        }
        const std::size_t start = i;
        while (i < line.size() && !IsSeparator(line[i])) {
            ++i;
        }
        fields[count++] = line.substr(start, i - start);
    }
    // Field 3 is a free word and is not interpreted.
    ApplyTriggerSetting(record, fields[0], fields[1], fields[3], fields[4]);
}

void ReadTriggerConfiguration(std::istream& in, TriggerConfiguration& record) {
    TriggerFileReader reader(in);
    std::wstring line;
    if (!reader.ReadLine(line)) {
        return; // not even a header line
    }
    while (reader.ReadLine(line) && !line.empty()) {
        ApplyTriggerConfigurationLine(line, record);
    }
}

void LoadTriggerConfigurationFile(const wchar_t* path, TriggerConfiguration& record) {
    if (path == nullptr) {
        return;
    }
    ResetTriggerConfiguration(CurrentTriggerConfiguration);
    std::ifstream file;
    if (OpenFile(path, file)) {
        ReadTriggerConfiguration(file, record);
    }
}
