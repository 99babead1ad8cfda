/*
 * Reads on/off switches from the settings key, opening and closing it for each query. Every
 * failure along the way ends as off, so callers need no error handling. The raw bytes are compared
 * as 16-bit little-endian units.
 */
#include "hw/meridian/RecordingOptions.h"

#include "platform/SettingsKey.h"

#include <cstddef>

namespace {

// A locale-independent comparison of the data's text with "true", ignoring case.
bool IsTrueText(const std::uint8_t* data, std::uint32_t size) {
    constexpr char word[] = "true";
    std::size_t units = size / 2;
    std::size_t length = 0;
    // Ends at a zero unit or at the end of the data, so "true" stored in 8 bytes without a
    // terminator still matches.
    while (length < units && (data[2 * length] | data[2 * length + 1]) != 0) {
        ++length;
    }
    if (length != 4) {
        return false;
    }
    for (std::size_t i = 0; i < 4; ++i) {
        std::uint16_t unit = static_cast<std::uint16_t>(data[2 * i] | (data[2 * i + 1] << 8));
        if (unit >= 'A' && unit <= 'Z') {
            unit = static_cast<std::uint16_t>(unit - 'A' + 'a');
        }
        if (unit != static_cast<std::uint16_t>(word[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

bool ReadRecordingOption(const std::wstring& valueName) {
    platform::SettingsKey key;
    if (key.Open(RecordingOptionsKey) != platform::ErrorSuccess) {
        return false;
    }
    std::uint8_t data[RecordingOptionDataSize] = {};
    std::uint32_t size = sizeof(data);
    const auto error = key.QueryString(valueName, data, size);
    key.Close();
    // The size test also keeps IsTrueText from reading past the 16-byte buffer.
    if (error != platform::ErrorSuccess || size > sizeof(data)) {
        return false;
    }
    return IsTrueText(data, size);
}

bool ReadFlyingProbeOption() {
    return ReadRecordingOption(FlyingProbeValueName);
}

bool ReadDropNakTransactionsOption() {
    return ReadRecordingOption(DropNakTransactionsValueName);
}
