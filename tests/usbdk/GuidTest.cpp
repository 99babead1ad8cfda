/*
 * Checks that Guid reads and writes the braced text form, refuses near misses and compares its
 * whole content. One known value, Demo, serves for both directions of the conversion and as the
 * base for the comparison.
 */
#include "usbdk/Guid.h"

#include <gtest/gtest.h>

#include <string>

namespace usbdk {
namespace {

constexpr Guid Demo{0x086C0058, 0xA2F7, 0x423D, {0x89, 0x28, 0x14, 0x2F, 0x58, 0x4F, 0x15, 0x48}};

TEST(GuidTest, ParsesAndFormatsTheBracedForm) {
    const auto parsed = Guid::Parse(L"{086C0058-A2F7-423D-8928-142F584F1548}");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_TRUE(*parsed == Demo);
    EXPECT_EQ(Demo.ToString(), L"{086C0058-A2F7-423D-8928-142F584F1548}");
    // Lower-case digits are accepted, but formatting gives upper case, so text does not always
    // survive a round trip unchanged.
    const auto lower = Guid::Parse(L"{e13e17f1-2fe4-445f-972e-73df9ed91281}");
    ASSERT_TRUE(lower.has_value());
    EXPECT_EQ(lower->ToString(), L"{E13E17F1-2FE4-445F-972E-73DF9ED91281}");
}

TEST(GuidTest, RejectsMalformedText) {
    // After the empty string, each entry breaks the form in one place: braces missing, a digit too
    // few or too many, a hyphen shifted, a non-hex letter, a wrong closing bracket, or a sign or
    // space where a digit or hyphen belongs. The plus sign matters because the usual number
    // parsers would accept it.
    const wchar_t* bad[] = {
        L"",
        L"086C0058-A2F7-423D-8928-142F584F1548",
        L"{086C0058-A2F7-423D-8928-142F584F154}",
        L"{086C0058-A2F7-423D-8928-142F584F15488}",
        L"{086C0058A-2F7-423D-8928-142F584F1548}",
        L"{086C0058-A2F7-423D-8928-142F584F154G}",
        L"{086C0058-A2F7-423D-8928-142F584F1548)",
        L"{+86C0058-A2F7-423D-8928-142F584F1548}",
        L"{086C0058-A2F7-423D-8928+142F584F1548}",
        L"{086C0058-A2F7-423D 8928-142F584F1548}",
    };
    for (const wchar_t* text : bad) {
        EXPECT_FALSE(Guid::Parse(text).has_value()) << std::wstring(text).size();
    }
}

// Equality needs every one of the 16 bytes to match.
TEST(GuidTest, EqualityComparesEveryByte) {
    for (int i = 0; i < 16; ++i) {
        Guid other = Demo;
        // Flips the lowest bit of byte i in memory; unsigned char may alias any object, so the
        // cast is allowed.
        reinterpret_cast<unsigned char*>(&other)[i] ^= 0x01;
        EXPECT_FALSE(other == Demo) << "byte " << i;
        EXPECT_TRUE(other != Demo) << "byte " << i;
    }
    const Guid copy = Demo;
    EXPECT_TRUE(copy == Demo);
}

} // namespace
} // namespace usbdk
