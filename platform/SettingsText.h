#pragma once

// The text of the settings file as SettingsKey reads and writes it: UTF-8 lines ending in LF
// (a CR before the LF is dropped), `[key]` section lines and `name=value` lines below them.
// Pure functions over the file's bytes; SettingsKey does the file handling around them.

#include "platform/SystemErrors.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using SettingsLines = std::vector<std::string>;

SettingsLines SplitSettingsLines(std::string_view bytes);
// Every line followed by LF (CR LF for a line that ends in CR), so the lines read back the same.
std::string JoinSettingsLines(const SettingsLines& lines);

bool HasSettingsSection(const SettingsLines& lines, std::wstring_view subKey);
// Appends the key's section line.
void AddSettingsSection(SettingsLines& lines, std::wstring_view subKey);

// The data of value `name` of key `subKey`: its text as UTF-16 little-endian units with a
// terminating zero, copied into `data` (`size` bytes). On return `size` is the data's length.
// Error 2 when the key or the value is missing, 234 when the data does not fit (nothing is
// copied); a null `data` only measures.
ErrorCode QuerySettingsString(const SettingsLines& lines, std::wstring_view subKey,
                              std::wstring_view name, void* data, std::uint32_t& size);

// Sets value `name` of key `subKey` to `value`, adding the key and the value when missing.
// The caller has refused names holding '=' or line breaks and values holding line breaks.
void StoreSettingsString(SettingsLines& lines, std::wstring_view subKey, std::wstring_view name,
                         std::wstring_view value);

} // namespace platform
