#include "fuzz/TriggerFileFuzzInput.h"

#include "hw/trigger/TriggerConfigurationFile.h"
#include "hw/trigger/TriggerEncoding.h"
#include "hw/trigger/TriggerSettings.h"

#include <cstring>
#include <sstream>

namespace {

// Per byte, the bits some field of the record may hold; the model never sets any other bit.
constexpr std::uint8_t kDefinedBits[91] = {
    0x03, 0xFF, 0xFF, 0xFF, 0x7F, 0x7F, 0x3F, 0x0F, 0x0F, 0x7F, 0x3F, 0x3F, 0x1F, 0xFF, 0xFF, 0x1F,
    0xFF, 0x03, 0x07, 0x07, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x3F, 0xFF, 0x3F, 0xFF, 0x3F, 0xFF, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x3F, 0xFF, 0x3F, 0x3F, 0x3F, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
};

bool IsProducedOperator(unsigned op) {
    return op == 0 || op == 1 || op == 2 || op == 3 || op == 5;
}

std::string CheckRecord(const TriggerConfiguration& record) {
    std::uint8_t bytes[sizeof record];
    std::memcpy(bytes, &record, sizeof record);
    for (std::size_t i = 0; i < sizeof bytes; ++i) {
        if ((bytes[i] & ~kDefinedBits[i]) != 0) {
            return "undefined bits set at offset " + std::to_string(i);
        }
    }
    const unsigned operators[] = {
        ReadWord(record.frameCriteria) >> 11 & 7u, record.splitOperators & 7u,
        record.splitOperators >> 3 & 7u,           record.tokenOperators & 7u,
        record.tokenOperators >> 3 & 7u,           ReadWord(record.dataSize) >> 11 & 7u,
    };
    for (unsigned op : operators) {
        if (!IsProducedOperator(op)) {
            return "comparison operator " + std::to_string(op);
        }
    }
    bool anyMask = false;
    for (std::size_t i = 0; i < 16; ++i) {
        if ((record.patternValues[i] & ~record.patternMasks[i]) != 0) {
            return "pattern value outside its mask at byte " + std::to_string(i);
        }
        anyMask = anyMask || record.patternMasks[i] != 0;
    }
    if (anyMask != ((record.dataPids & 0x10) != 0)) {
        return "pattern enable bit disagrees with the masks";
    }
    return {};
}

} // namespace

std::string RunTriggerFileInput(const std::uint8_t* data, std::size_t size) {
    TriggerConfiguration record = DefaultTriggerConfiguration();
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    ReadTriggerConfiguration(in, record);
    if (std::string broken = CheckRecord(record); !broken.empty()) {
        return broken;
    }

    // Every item must read back as a text that, applied to the record, keeps it as it is
    // (values re-read from their own text, OR fields only re-adding their own bits).
    const TriggerConfiguration read = record;
    for (const TriggerSettingName& name : AllTriggerSettings()) {
        const std::wstring text = GetTriggerSettingText(read, name.section, name.group, name.item);
        // A comparison that is not used may still hold a number, and an unknown sequencer
        // event is stored as event 0 without its mask bit: neither text gives the bits back.
        if (text == L"Don't Care" || std::wstring_view(name.item).ends_with(L" event")) {
            continue;
        }
        ApplyTriggerSetting(record, name.section, name.group, name.item, text);
    }
    if (std::memcmp(&record, &read, sizeof record) != 0) {
        return "a read-back value text does not reproduce the record";
    }

    if (EncodeTriggerConfiguration(record).size() != sizeof record) {
        return "payload size";
    }
    return {};
}
