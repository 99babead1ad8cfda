/*
 * Converts between wide strings and UTF-8 or UTF-16, replacing what cannot be represented instead
 * of failing. Each wchar_t is taken as one whole code point, so the type must be wide enough for
 * 0x10FFFF. Both encoders pass every character through Sanitised before splitting it into bytes or
 * units, and the decoders put U+FFFD where the input is malformed.
 */
#include "platform/TextEncoding.h"

namespace platform {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Relies on c being at most 0x10FFFF, which Sanitised ensures. The leading byte takes the top bits
// and each later byte six more: 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Surrogate values are no characters by themselves, so they are replaced just like values beyond
// the Unicode range.
char32_t Sanitised(char32_t c) {
    return (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) ? kReplacement : c;
}

} // namespace

std::string ToUtf8(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (const wchar_t wc : text) {
        AppendUtf8(out, Sanitised(static_cast<char32_t>(wc)));
    }
    return out;
}

std::wstring FromUtf8(std::string_view text) {
    std::wstring out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        int extra = 0;
        char32_t c = 0;
        // The smallest code point that needs this sequence length. It exposes overlong forms: C0
        // 80 decodes to 0, below 0x80, and is replaced.
        char32_t minimum = 0;
        if (b < 0x80) {
            c = b;
        } else if ((b & 0xE0) == 0xC0) {
            extra = 1, c = b & 0x1F, minimum = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2, c = b & 0x0F, minimum = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3, c = b & 0x07, minimum = 0x10000;
        } else {
            out += static_cast<wchar_t>(kReplacement);
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool ok = true;
        for (int k = 0; k < extra; ++k, ++j) {
            if (j >= text.size() || (static_cast<unsigned char>(text[j]) & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            c = (c << 6) | (static_cast<unsigned char>(text[j]) & 0x3F);
        }
        if (!ok) {
            out += static_cast<wchar_t>(kReplacement);
            // j is at the byte that broke the sequence, which is then read again as a new start.
            // E2 82 41 gives one U+FFFD followed by 'A'. Moving on by at least one byte keeps the
            // loop from stalling.
            i = j > i + 1 ? j : i + 1;
            continue;
        }
        out += static_cast<wchar_t>(c < minimum ? kReplacement : Sanitised(c));
        i = j;
    }
    return out;
}

std::vector<std::uint16_t> ToUtf16(std::wstring_view text) {
    std::vector<std::uint16_t> out;
    out.reserve(text.size());
    for (const wchar_t wc : text) {
        const char32_t c = Sanitised(static_cast<char32_t>(wc));
        if (c >= 0x10000) {
            // The 20 bits left after subtracting 0x10000 are split ten and ten: 0x1F600 leaves
            // 0xF600 and gives D83D DE00.
            out.push_back(static_cast<std::uint16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<std::uint16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<std::uint16_t>(c));
        }
    }
    return out;
}

std::wstring FromUtf16(const std::uint16_t* units, std::size_t count) {
    std::wstring out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const char32_t u = units[i];
        // The bound on i + 1 keeps a high surrogate in last place from reading past the units; it
        // then falls to the replacement branch.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            out += static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            out += static_cast<wchar_t>(kReplacement);
        } else {
            out += static_cast<wchar_t>(u);
        }
    }
    return out;
}

} // namespace platform
