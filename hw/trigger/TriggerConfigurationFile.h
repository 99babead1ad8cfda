// Reader of trigger configuration files. After a header line that is not examined, each line
// up to the first empty one names one item as
//   section:=group:=free word:=item:=value text
// (any run of ':' and '=' separates fields) and is applied to the record in file order.
#pragma once

#include "hw/trigger/TriggerConfiguration.h"

#include <cstddef>
#include <istream>
#include <string_view>

// A trigger setup is a few hundred short lines; a larger file is refused.
inline constexpr std::size_t MaxTriggerFileBytes = 1 << 20;

// Fills `record` from the file at `path`, on top of what it holds. Only a regular file of at
// most MaxTriggerFileBytes is read (a link is followed); any other file, one that cannot be
// read, or one with a line longer than TriggerFileReader::MaxLineBytes leaves the record
// unchanged. A null path returns at once; any other path first puts
// CurrentTriggerConfiguration back to its defaults.
void LoadTriggerConfigurationFile(const wchar_t* path, TriggerConfiguration& record);

// The reading part of LoadTriggerConfigurationFile, over any byte stream. Input with a line
// longer than TriggerFileReader::MaxLineBytes leaves the record unchanged and gives false.
bool ReadTriggerConfiguration(std::istream& in, TriggerConfiguration& record);

// Applies one item line (not yet trimmed); lines that name no known item change nothing.
void ApplyTriggerConfigurationLine(std::wstring_view line, TriggerConfiguration& record);
