/*
 * Checks how free-text records become bus events. A text yields an event code, for which the
 * caller supplies the bus speed, and separately a duration in seconds if it ends in one. The
 * remaining tests cover the bytes around such texts: stripping line ends and NUL padding, and
 * splitting an exported record into its protocol name and payload. Input without a meaning gives
 * None or an empty result.
 */
#include "capture/TextEvents.h"

#include <gtest/gtest.h>

#include "capture/ExportedPdu.h"

namespace capture {
namespace {

using usbdk::UsbSpeed;

// The speed matters only for J and K, whose texts don't name it: J is LowSpeedJ at Low but
// FullSpeedJ at Full or NotSet, and K at High is FullSpeedK.
TEST(TextEvents, CodesOfTheTextsAnalyzersWrite) {
    struct Case {
        const char* text;
        UsbSpeed speed;
        BusEventCode code;
    };
    // A trailing duration leaves the code unchanged, but a matching prefix is not enough: "SE00",
    // "Jx" and "VBUS ON please" all give None.
    const Case cases[] = {
        {"Starting capture", UsbSpeed::NotSet, BusEventCode::CaptureStartedAuto},
        {"--- Bus Reset ---", UsbSpeed::Full, BusEventCode::BusReset},
        {"VBUS ON", UsbSpeed::NotSet, BusEventCode::VbusValid},
        {"VBUS OFF", UsbSpeed::NotSet, BusEventCode::VbusInvalid},
        {"Detected speed: Full-Speed", UsbSpeed::NotSet, BusEventCode::SpeedChangedFull},
        {"Detected speed: High-Speed", UsbSpeed::Full, BusEventCode::SpeedChangedHigh},
        {"Detected speed: Low-Speed", UsbSpeed::Full, BusEventCode::SpeedChangedLow},
        {"Line state: SE0", UsbSpeed::Full, BusEventCode::LineStateSe0},
        {"Line state: SE0 (1.09 ms)", UsbSpeed::Full, BusEventCode::LineStateSe0},
        {"Line state: SE1", UsbSpeed::Full, BusEventCode::Se1},
        {"Line state: Undefined (DP=1 / DM=1) (2.15 us)", UsbSpeed::Full, BusEventCode::Se1},
        {"Line state: J", UsbSpeed::Full, BusEventCode::FullSpeedJ},
        {"Line state: J [single] (2.17 us)", UsbSpeed::NotSet, BusEventCode::FullSpeedJ},
        {"Line state: J (1.07 us)", UsbSpeed::Low, BusEventCode::LowSpeedJ},
        {"Line state: K", UsbSpeed::Low, BusEventCode::LowSpeedK},
        {"Line state: K", UsbSpeed::High, BusEventCode::FullSpeedK},
        // Texts without a meaning for the bus picture.
        {"Folded 1000 empty frames", UsbSpeed::Full, BusEventCode::None},
        {"Folded empty frame", UsbSpeed::Full, BusEventCode::None},
        {"Periodic update", UsbSpeed::Full, BusEventCode::None},
        {"Trigger input = 1", UsbSpeed::Full, BusEventCode::None},
        {"Line state: Undefined (DP=0 / DM=0)", UsbSpeed::Full, BusEventCode::None},
        {"Line state: SE00", UsbSpeed::Full, BusEventCode::None},
        {"Line state: Jx", UsbSpeed::Full, BusEventCode::None},
        {"VBUS ON please", UsbSpeed::Full, BusEventCode::None},
        {"", UsbSpeed::Full, BusEventCode::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CodeOfTextEvent(c.text, c.speed), c.code) << c.text;
    }
}

TEST(TextEvents, DurationsInParentheses) {
    EXPECT_DOUBLE_EQ(*DurationOfTextEvent("Line state: SE0 (1.09 ms)"), 1.09e-3);
    EXPECT_DOUBLE_EQ(*DurationOfTextEvent("Line state: J [single] (2.17 us)"), 2.17e-6);
    // With two groups the last one counts, so DP=1 is not taken for the duration.
    EXPECT_DOUBLE_EQ(*DurationOfTextEvent("Line state: Undefined (DP=1 / DM=1) (2 s)"), 2.0);
    EXPECT_FALSE(DurationOfTextEvent("Line state: SE0"));
    EXPECT_FALSE(DurationOfTextEvent("Line state: SE0 (fast)"));
    // A number with an unknown unit gives no duration, rather than a bare 3.
    EXPECT_FALSE(DurationOfTextEvent("Line state: SE0 (3 parsecs)"));
    EXPECT_FALSE(DurationOfTextEvent("x ) ("));
}

TEST(TextEvents, TrimsNulsAndLineEnds) {
    // The last four of the eleven bytes go; the space inside the text stays.
    const std::uint8_t payload[] = {'V', 'B', 'U', 'S', ' ', 'O', 'N', '\r', '\n', 0, 0};
    EXPECT_EQ(TrimTextEvent(payload), "VBUS ON");
}

TEST(ExportedPdu, ItemsUpToTheEndTagThenThePayload) {
    // Protocol name padded with NULs, an unknown tag, the end tag, the text.
    const std::uint8_t record[] = {0, 12, 0, 8, 's', 'y', 's', 'l', 'o', 'g', 0,   0,
                                   0, 99, 0, 2, 1,   2,   0,   0,   0,   0,   'h', 'i'};
    // Each item is a two-byte big-endian tag and length, then the value: tag 12 holds 8 bytes, tag
    // 99 is skipped by its length of 2, and four zeros end the list, leaving "hi".
    const auto pdu = ParseExportedPdu(record);
    ASSERT_TRUE(pdu);
    EXPECT_EQ(pdu->protocol, "syslog");
    ASSERT_EQ(pdu->payload.size(), 2u);
    EXPECT_EQ(pdu->payload[0], 'h');
}

TEST(ExportedPdu, DamagedRecordsAreRefused) {
    const std::uint8_t noEnd[] = {0, 12, 0, 6, 's', 'y', 's', 'l', 'o', 'g'};
    // The length claims 60 bytes where two follow.
    const std::uint8_t pastTheEnd[] = {0, 12, 0, 60, 's', 'y'};
    const std::uint8_t shortHeader[] = {0, 12};
    EXPECT_FALSE(ParseExportedPdu(noEnd));
    EXPECT_FALSE(ParseExportedPdu(pastTheEnd));
    EXPECT_FALSE(ParseExportedPdu(shortHeader));
    EXPECT_FALSE(ParseExportedPdu({}));
}

} // namespace
} // namespace capture
