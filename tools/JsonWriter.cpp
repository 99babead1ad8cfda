/*
 * Builds JSON text by appending to one string, with a stack that holds one flag per open
 * container: whether it already has a member. Each value, key and opening bracket passes through
 * BeforeValue, which uses that stack to place the commas. Quote makes any byte string into valid
 * JSON and relies on Utf8Length to tell good sequences from stray bytes.
 */
#include "tools/JsonWriter.h"

#include <cmath>
#include <cstdio>

namespace tools {

namespace {

// Length of the valid UTF-8 sequence at text[i], or 0 when it is not one.
std::size_t Utf8Length(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    std::uint32_t point = 0;
    // Leads 0xC0 and 0xC1 could only encode points below 0x80, so they are refused here and the
    // overlong test need not cover two bytes. C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        point = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        point = lead & 0x07;
    } else {
        return 0;
    }
    if (i + length > text.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            return 0;
        }
        point = (point << 6) | (byte(i + k) & 0x3F);
    }
    const bool overlong = (length == 3 && point < 0x800) || (length == 4 && point < 0x10000);
    const bool surrogate = point >= 0xD800 && point <= 0xDFFF;
    return overlong || surrogate || point > 0x10FFFF ? 0 : length;
}

} // namespace

std::string JsonWriter::Quote(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            ++i;
        } else if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
            ++i;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
        } else if (const std::size_t length = Utf8Length(text, i); length != 0) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            // Skips one byte only, so the next is judged afresh: E2 82 41 becomes two replacement
            // characters and then A.
            out += "\\ufffd";
            ++i;
        }
    }
    out += '"';
    return out;
}

void JsonWriter::BeforeValue() {
    // A value right after its key takes no comma: Key has already placed it and marked the member.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!hasMembers_.empty()) {
        if (hasMembers_.back()) {
            out_ += ',';
        }
        hasMembers_.back() = true;
    }
}

void JsonWriter::BeginObject() {
    BeforeValue();
    out_ += '{';
    // Pushed after BeforeValue, which must mark the enclosing container and not this new one.
    hasMembers_.push_back(false);
}

void JsonWriter::EndObject() {
    hasMembers_.pop_back();
    out_ += '}';
}

void JsonWriter::BeginArray() {
    BeforeValue();
    out_ += '[';
    hasMembers_.push_back(false);
}

void JsonWriter::EndArray() {
    hasMembers_.pop_back();
    out_ += ']';
}

void JsonWriter::Key(std::string_view name) {
    BeforeValue();
    out_ += Quote(name);
    out_ += ':';
    afterKey_ = true;
}

void JsonWriter::String(std::string_view text) {
    BeforeValue();
    out_ += Quote(text);
}

void JsonWriter::Number(std::uint64_t value) {
    BeforeValue();
    out_ += std::to_string(value);
}

void JsonWriter::Number(double value) {
    BeforeValue();
    // JSON has no notation for infinities or NaN.
    if (!std::isfinite(value)) {
        out_ += "null";
        return;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value);
    out_ += text;
}

void JsonWriter::Bool(bool value) {
    BeforeValue();
    out_ += value ? "true" : "false";
}

} // namespace tools
