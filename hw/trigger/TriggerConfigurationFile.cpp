/*
 * Loads trigger settings from text: the file's bytes are read whole, wrapped in a stream, split
 * into lines, and each line is cut into fields for ApplyTriggerSetting. Changes collect in a copy
 * of the record that replaces the original only once all lines have been read.
 */
#include "hw/trigger/TriggerConfigurationFile.h"

#include "hw/trigger/TriggerFileReader.h"
#include "hw/trigger/TriggerSettings.h"
#include "platform/RegularFile.h"
#include "platform/TextEncoding.h"

#include <sstream>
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

} // namespace

// Runs of separators count as one, so "A:=B:=x:=C:=5" gives A, B, x, C and 5, but an empty field
// vanishes and shifts later ones left. Missing fields stay empty, and text after the fifth is
// ignored.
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

bool ReadTriggerConfiguration(std::istream& in, TriggerConfiguration& record) {
    // Lines are applied to a copy, so that input refused part-way changes nothing.
    TriggerConfiguration result = record;
    TriggerFileReader reader(in);
    std::wstring line;
    // Input without any line counts as success and leaves the record as it is.
    if (!reader.ReadLine(line)) {
        return !reader.LineTooLong(); // not even a header line
    }
    while (reader.ReadLine(line) && !line.empty()) {
        ApplyTriggerConfigurationLine(line, result);
    }
    // The loop also ends when ReadLine fails, so an overlong line has to be told apart from the
    // normal end here, before the copy is committed.
    if (reader.LineTooLong()) {
        return false;
    }
    record = result;
    return true;
}

void LoadTriggerConfigurationFile(const wchar_t* path, TriggerConfiguration& record) {
    if (path == nullptr) {
        return;
    }
    // Must precede the read: if `record` is this same object, the file's lines then build on the
    // defaults, and a failed load leaves it at the defaults.
    ResetTriggerConfiguration(CurrentTriggerConfiguration);
    // Paths are named in UTF-8 on this system.
    std::string bytes;
    if (platform::ReadRegularFile(platform::ToUtf8(path), MaxTriggerFileBytes, bytes) !=
        platform::ErrorSuccess) {
        return;
    }
    std::istringstream in(std::move(bytes));
    ReadTriggerConfiguration(in, record);
}
