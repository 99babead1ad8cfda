#pragma once

#include "platform/Handle.h"

#include <cstdint>
#include <string>

// Language id of the identifying strings: US English.
inline constexpr std::uint16_t UsEnglish = 1033;

// The unit's string descriptor `index` in `languageId`, read through an open driver handle;
// at most 64 characters. Empty when index is 0 or the request fails. Never throws.
std::wstring GetStringDescriptor(platform::Handle handle, std::uint8_t index,
                                 std::uint16_t languageId);
