/*
 * Converts identifiers between the 16-byte struct and the 38-character braced text. Parse checks
 * length and punctuation first, then reads the digit groups at fixed positions. ToString writes
 * the same layout, so its output parses back to an equal Guid.
 */
#include "usbdk/Guid.h"

#include <cstring>

namespace usbdk {

namespace {

int HexValue(wchar_t c) {
    if (c >= L'0' && c <= L'9') {
        return c - L'0';
    }
    if (c >= L'a' && c <= L'f') {
        return c - L'a' + 10;
    }
    if (c >= L'A' && c <= L'F') {
        return c - L'A' + 10;
    }
    return -1;
}

// Reads digits hex digits at text[pos]; false when one is not a hex digit.
bool ReadHex(std::wstring_view text, std::size_t pos, int digits, std::uint32_t& value) {
    value = 0;
    for (int i = 0; i < digits; ++i) {
        const int v = HexValue(text[pos + i]);
        if (v < 0) {
            return false;
        }
        // Most significant digit first: "1F" gives 1, then 1 * 16 + 15 = 31. Eight digits fill the
        // 32 bits exactly.
        value = (value << 4) | static_cast<std::uint32_t>(v);
    }
    return true;
}

} // namespace

std::optional<Guid> Guid::Parse(std::wstring_view text) {
    // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
    if (text.size() != 38 || text[0] != L'{' || text[37] != L'}' || text[9] != L'-' ||
        text[14] != L'-' || text[19] != L'-' || text[24] != L'-') {
        return std::nullopt;
    }
    Guid guid;
    std::uint32_t v = 0;
    // The length check above keeps the fixed offsets in bounds; the last read covers positions 35
    // and 36.
    if (!ReadHex(text, 1, 8, v)) {
        return std::nullopt;
    }
    guid.Data1 = v;
    if (!ReadHex(text, 10, 4, v)) {
        return std::nullopt;
    }
    guid.Data2 = static_cast<std::uint16_t>(v);
    if (!ReadHex(text, 15, 4, v)) {
        return std::nullopt;
    }
    guid.Data3 = static_cast<std::uint16_t>(v);
    // Data4 spans two groups: its first two bytes are at 20 and 22, and the dash at 24 moves the
    // other six to 25 onwards.
    static constexpr std::size_t bytePos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i) {
        if (!ReadHex(text, bytePos[i], 2, v)) {
            return std::nullopt;
        }
        guid.Data4[i] = static_cast<std::uint8_t>(v);
    }
    return guid;
}

std::wstring Guid::ToString() const {
    static constexpr wchar_t digits[] = L"0123456789ABCDEF";
    std::wstring text;
    text.reserve(38);
    auto put = [&](std::uint32_t value, int count) {
        // For 0x1A2B and count 4 the shifts are 12, 8, 4 and 0, which append 1, A, 2, B; leading
        // zeros are kept.
        for (int shift = (count - 1) * 4; shift >= 0; shift -= 4) {
            text.push_back(digits[(value >> shift) & 0xF]);
        }
    };
    text.push_back(L'{');
    put(Data1, 8);
    text.push_back(L'-');
    put(Data2, 4);
    text.push_back(L'-');
    put(Data3, 4);
    text.push_back(L'-');
    put(Data4[0], 2);
    put(Data4[1], 2);
    text.push_back(L'-');
    for (int i = 2; i < 8; ++i) {
        put(Data4[i], 2);
    }
    text.push_back(L'}');
    return text;
}

bool operator==(const Guid& a, const Guid& b) {
    // Comparing raw memory works because the fields take 4 + 2 + 2 + 8 = 16 bytes, leaving no
    // padding.
    return std::memcmp(&a, &b, sizeof(Guid)) == 0;
}

} // namespace usbdk
