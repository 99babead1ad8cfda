/*
 * Checks how the two 32-bit halves of a driver version become dotted text.
 */
#include "hw/common/DriverVersion.h"

#include <gtest/gtest.h>

namespace {

TEST(DriverVersionTest, FormatDriverVersion) {
    struct Case {
        std::uint32_t low;
        std::uint32_t high;
        const wchar_t* text;
    };
    // Each half gives two 16-bit numbers, upper first: 0x0001000A is 1 and 10, 0x07D00000 is 2000
    // and 0. Zeros show the padding: two digits, then four.
    const Case cases[] = {
        {0x0001000A, 0x07D00000, L"1.10.2000.0"},
        {0x00020000, 0x06400000, L"2.00.1600.0"},
        {0x00020006, 0x06400000, L"2.06.1600.0"},
        {0, 0, L"0.00.0000.0"},
        {0xFFFFFFFF, 0xFFFFFFFF, L"65535.65535.65535.65535"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatDriverVersion(c.low, c.high), c.text);
    }
}

} // namespace
