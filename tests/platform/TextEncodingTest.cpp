// Conversions at the edges: UTF-8 and UTF-16 round trips and malformed input.

#include "platform/TextEncoding.h"

#include <gtest/gtest.h>

namespace {

TEST(TextEncodingTest, RoundTripsThroughUtf8AndUtf16) {
    const std::wstring text = L"USB Kestrel A1 \u00e9\u20ac\U0001F600";
    EXPECT_EQ(platform::FromUtf8(platform::ToUtf8(text)), text);
    const auto units = platform::ToUtf16(text);
    // With a 32-bit wchar_t, U+1F600 is one element in the wide string but two UTF-16 units; the
    // other characters take one each.
    EXPECT_EQ(units.size(), text.size() + 1); // one surrogate pair
    EXPECT_EQ(platform::FromUtf16(units.data(), units.size()), text);
    EXPECT_EQ(platform::ToUtf8(L"\u00e9"), "\xc3\xa9");
}

TEST(TextEncodingTest, MalformedInputBecomesReplacementCharacters) {
    // The literal is split because a 'b' right after \xff would be read as another hex digit. The
    // stray byte and the cut-off sequence give one replacement each.
    EXPECT_EQ(platform::FromUtf8("a\xff"
                                 "b\xc3"),
              L"a\uFFFDb\uFFFD");
    // Both bytes together give a single replacement.
    EXPECT_EQ(platform::FromUtf8("\xc0\x80"), L"\uFFFD"); // overlong
    const std::uint16_t lone[] = {'x', 0xD800, 'y'};
    EXPECT_EQ(platform::FromUtf16(lone, 3), L"x\uFFFDy");
}

} // namespace
