// Arbitrary bytes as the settings file, read the way the recording options read it. Whatever
// the bytes:
//   - the lines written back read as the same lines;
//   - a value's data is a whole number of UTF-16 units ending in 0, the same whether measured
//     or copied; a buffer one unit short gets error 234 and is left untouched;
//   - the UTF-8 -> wide -> UTF-16 -> wide conversion loses nothing;
//   - storing a value (the input's last bytes as text) reads back as that text and leaves the
//     two recording options as they were.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/SettingsText.h"
#include "platform/TextEncoding.h"

namespace {

constexpr std::wstring_view kKey = L"Software\\Quillon\\Scopeline\\Recording";
constexpr std::wstring_view kNames[] = {L"FrontEnd:flyingProbe", L"Filter:dropNakTransactions"};

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// The value's data as error code and bytes; checks the measuring and the short buffer.
struct Data {
    platform::ErrorCode error;
    std::vector<std::uint8_t> bytes;
    bool operator==(const Data&) const = default;
};

Data Query(const platform::SettingsLines& lines, std::wstring_view name) {
    std::uint32_t size = 0;
    const platform::ErrorCode measured =
        platform::QuerySettingsString(lines, kKey, name, nullptr, size);
    if (measured != platform::ErrorSuccess) {
        Require(measured == platform::ErrorFileNotFound);
        return {measured, {}};
    }
    Require(size >= 2 && size % 2 == 0);
    std::vector<std::uint8_t> bytes(size, 0xEE);
    std::uint32_t copied = size;
    Require(platform::QuerySettingsString(lines, kKey, name, bytes.data(), copied) ==
            platform::ErrorSuccess);
    Require(copied == size && bytes[size - 2] == 0 && bytes[size - 1] == 0);

    // One byte more than offered, so the buffer is never null even when it offers nothing.
    std::vector<std::uint8_t> shortBuffer(size - 1, 0xEE);
    std::uint32_t shortSize = size - 2;
    Require(platform::QuerySettingsString(lines, kKey, name, shortBuffer.data(), shortSize) ==
            platform::ErrorMoreData);
    Require(shortSize == size);
    Require(std::all_of(shortBuffer.begin(), shortBuffer.end(), [](auto b) { return b == 0xEE; }));
    return {platform::ErrorSuccess, bytes};
}

std::wstring TextOf(const Data& data) {
    std::vector<std::uint16_t> units(data.bytes.size() / 2 - 1);
    for (std::size_t i = 0; i < units.size(); ++i) {
        units[i] = static_cast<std::uint16_t>(data.bytes[2 * i] | (data.bytes[2 * i + 1] << 8));
    }
    return platform::FromUtf16(units.data(), units.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    platform::SettingsLines lines = platform::SplitSettingsLines(bytes);
    Require(platform::SplitSettingsLines(platform::JoinSettingsLines(lines)) == lines);

    Data options[2];
    for (std::size_t i = 0; i < 2; ++i) {
        options[i] = Query(lines, kNames[i]);
    }

    // The conversions: UTF-8 read as wide text, and that text through UTF-16 and back.
    const std::wstring wide = platform::FromUtf8(bytes);
    const std::vector<std::uint16_t> units = platform::ToUtf16(wide);
    Require(platform::FromUtf16(units.data(), units.size()) == wide);
    Require(platform::FromUtf8(platform::ToUtf8(wide)) == wide);

    // A value made of the input's last bytes, without line breaks, stored and read back.
    std::wstring value =
        platform::FromUtf8(bytes.substr(bytes.size() - std::min<std::size_t>(bytes.size(), 24)));
    std::erase_if(value, [](wchar_t c) { return c == L'\r' || c == L'\n'; });
    platform::StoreSettingsString(lines, kKey, L"Fuzz:value", value);
    const Data stored = Query(lines, L"Fuzz:value");
    Require(stored.error == platform::ErrorSuccess &&
            TextOf(stored) == platform::FromUtf8(platform::ToUtf8(value)));
    for (std::size_t i = 0; i < 2; ++i) {
        Require(Query(lines, kNames[i]) == options[i]);
    }
    return 0;
}
