#include "hw/common/CPnpException.h"
#include "platform/SystemMessageText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CPnpExceptionTest, ResultCodeOfSystemErrors) {
    struct Case {
        std::int32_t error;
        std::uint32_t result;
    };
    const Case cases[] = {
        {0, 0},
        {-7, static_cast<std::uint32_t>(-7)},
        {2, 0x80070002u},
        {87, 0x80070057u},
        {1167, 0x8007048Fu},
        {0x12345, 0x80072345u}, // only the low 16 bits of the code
    };
    for (const Case& c : cases) {
        EXPECT_EQ(static_cast<std::uint32_t>(CPnpException(c.error, 0).Result()), c.result)
            << "error " << c.error;
    }
}

TEST(CPnpExceptionTest, MessageDropsTrailingFullStopAndLineEndAndAppendsUsbStatus) {
    const std::wstring system = platform::SystemMessageText(31);
    ASSERT_GE(system.size(), 4u);
    ASSERT_EQ(system.substr(system.size() - 3), L".\r\n");
    const std::wstring stem = system.substr(0, system.size() - 3);

    EXPECT_EQ(CPnpException(31, 0xC0000004u).GetMessageText(), stem + L" UsbError=0xC0000004");
    EXPECT_EQ(CPnpException(31, 0).GetMessageText(), stem);
}

TEST(CPnpExceptionTest, CodeWithoutSystemTextGivesEmptyMessage) {
    EXPECT_EQ(CPnpException(0x7777, 0x1234).GetMessageText(), L"");
}

TEST(CPnpExceptionTest, ComposeMessageText) {
    struct Case {
        const wchar_t* system;
        std::uint32_t usbStatus;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {L"Done.\r\n", 0, L"Done"},
        {L"Done.\r", 0, L"Done"},       // no line feed: carriage return, then full stop
        {L"Done\n", 0, L"Done"},        // only the line feed is there
        {L"Done..\r\n", 0, L"Done."},   // each character at most once
        {L"Done\n\n", 0, L"Done\n"},    // each character at most once
        {L"Done\r\n.", 0, L"Done\r\n"}, // in order: a line end before the full stop stays
        {L"x", 0xC0000004u, L"x"},      // one character: returned unchanged, no suffix
        {L"", 0xC0000004u, L""},        // no text: unchanged
        {L"Busy.\r\n", 0x1Fu, L"Busy UsbError=0x0000001F"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CPnpException::ComposeMessageText(c.system, c.usbStatus), c.expected)
            << "system text of " << std::wstring(c.system).size() << " characters";
    }
}

TEST(CPnpExceptionTest, MessageIsCutAt200Characters) {
    const std::wstring longText(195, L'a');
    const std::wstring text = CPnpException::ComposeMessageText(longText + L".\r\n", 0xC0000004u);
    EXPECT_EQ(text.size(), CPnpException::MaxMessageLength);
    EXPECT_EQ(text, longText + L" UsbE");
}

} // namespace
