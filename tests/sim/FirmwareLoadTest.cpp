// Firmware loaded by hand through the FX2 loader request 0xA0: only the family's image,
// arrived intact, makes the unit run its firmware and identify itself.

#include "firmware/FirmwareImages.h"
#include "sim/MeridianB6Unit.h"
#include "tests/sim/UnitFixture.h"

#include <zlib.h>

namespace {

using sim::Family;
using simtest::HostLink;

// Picks the records that LoadByHand writes and that the damage test counts to find the middle one.
std::span<const firmware::FirmwareRecord> ImageOf(Family family) {
    switch (family) {
    case Family::KestrelA1:
        return firmware::KestrelA1Firmware();
    case Family::MeridianB2:
        return firmware::MeridianB2Firmware();
    case Family::MeridianB6:
        return firmware::MeridianB6Firmware();
    }
    // Reached only with a value outside the enumeration; the empty span then makes LoadByHand
    // write no records.
    return {};
}

// Holds the CPU, writes every record (with `damage` flipping one byte of record
// `damagedRecord`, or none when negative), releases the CPU.
void LoadByHand(HostLink& link, Family family, int damagedRecord = -1) {
    // Bit 0 of the FX2 register at 0xE600 holds the CPU in reset while memory is written. A failed
    // ASSERT in this helper ends the helper, not the test that called it, so callers check
    // FirmwareRunning afterwards.
    ASSERT_EQ(link.Out(0xA0, 0xE600, 0, {0x01}), 0u);
    const auto image = ImageOf(family);
    for (std::size_t r = 0; r < image.size(); ++r) {
        std::vector<std::uint8_t> data(std::begin(image[r].data), std::end(image[r].data));
        if (static_cast<int>(r) == damagedRecord) {
            // Flips a single bit in the local copy, so the image itself stays intact for the other
            // tests.
            data[17] ^= 0x40;
        }
        ASSERT_EQ(link.Out(0xA0, image[r].Address(), 0, data), 0u);
    }
    ASSERT_EQ(link.Out(0xA0, 0xE600, 0, {0x00}), 0u);
}

// What one family's unit must answer once its firmware runs: two vendor IN requests with their
// expected numbers, and the product string. FirstIdentification reads the first answer, InValue
// the second.
struct IdentityCase {
    Family family;
    std::uint8_t firstRequest;
    std::uint16_t firstLength;
    std::uint64_t firstExpected; // the first identification, as a little-endian number
    std::uint8_t secondRequest;
    std::uint64_t secondExpected;
    const wchar_t* product;
};

class FirmwareLoadTest : public simtest::UnitFixture,
                         public ::testing::WithParamInterface<IdentityCase> {
protected:
    // Family A reads the id word at bytes 4-5 of a 16-byte answer.
    std::uint64_t FirstIdentification(HostLink& link) {
        const auto& c = GetParam();
        const auto answer = link.In(c.firstRequest, c.firstLength);
        // A failed request counts as 0, which cannot match the 45301 or 14166 expected of the A1
        // and B2 units.
        if (answer.error != 0) {
            return 0;
        }
        if (c.family == Family::KestrelA1) {
            // Low byte first: 45301 is 0xB0F5, so byte 4 must be 0xF5 and byte 5 must be 0xB0. The
            // size check comes before either byte is read.
            return answer.data.size() >= 6 ? (answer.data[4] | (answer.data[5] << 8)) : 0;
        }
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < answer.data.size(); ++i) {
            // Each byte moves up eight bits per position: 0x56, 0x37 gives 0x3756, which is 14166.
            value |= static_cast<std::uint64_t>(answer.data[i]) << (8 * i);
        }
        return value;
    }
};

TEST_P(FirmwareLoadTest, BareUnitAnswersNothingButTheLoader) {
    const auto& c = GetParam();
    const auto unit = Plug({.family = c.family, .firmwareRunning = false});
    HostLink link(unit->DevicePath() + L"\\STDUSB");
    // With no firmware running the vendor request is stalled, which the host sees as a general
    // failure. The status query right after it tells that the cause was a stall.
    EXPECT_EQ(link.In(c.secondRequest, 2).error, platform::ErrorGenFailure);
    EXPECT_EQ(link.UsbStatus(), sim::UsbStatusStall);
    EXPECT_FALSE(unit->FirmwareRunning());
}

// Starts from a bare unit, loads the intact image and then checks both identifications and the
// product string against the family's case.
TEST_P(FirmwareLoadTest, LoadedImageMakesTheUnitIdentifyItself) {
    const auto& c = GetParam();
    const auto unit = Plug({.family = c.family, .firmwareRunning = false});
    HostLink link(unit->DevicePath() + L"\\STDUSB");
    LoadByHand(link, c.family);
    ASSERT_TRUE(unit->FirmwareRunning());
    // The B6 unit's first identification is a number the host has stored in it, not one it answers
    // right after a load, so it has to be written before it can be compared.
    if (c.family == Family::MeridianB6) {
        // The host stores the image's CRC after the load; a new boot forgets the old one.
        EXPECT_EQ(link.InValue(194, 4), 0u);
        // A request carries 32 bits in two halves, the low one as value and the high one as index:
        // 0x12345678 goes out as 0x5678 and 0x1234.
        const auto crc = static_cast<std::uint32_t>(c.firstExpected);
        ASSERT_EQ(link.Out(193, crc & 0xFFFF, crc >> 16), 0u);
    }
    EXPECT_EQ(FirstIdentification(link), c.firstExpected);
    EXPECT_EQ(link.InValue(c.secondRequest, c.family == Family::MeridianB6 ? 4 : 2),
              c.secondExpected);
    // String 2 is the product name, and language 1033 is 0x0409, US English.
    EXPECT_EQ(link.String(2, 1033), c.product);
}

// Damages one bit in the middle record, for example record 39 of the 79 in the A1 image. The
// writes themselves still succeed; the damage shows when the CPU is released and the firmware does
// not run.
TEST_P(FirmwareLoadTest, DamagedImageDoesNotRun) {
    const auto& c = GetParam();
    const auto unit = Plug({.family = c.family, .firmwareRunning = false});
    HostLink link(unit->DevicePath() + L"\\STDUSB");
    LoadByHand(link, c.family, static_cast<int>(ImageOf(c.family).size() / 2));
    EXPECT_FALSE(unit->FirmwareRunning());
    EXPECT_EQ(link.In(c.secondRequest, 2).error, platform::ErrorGenFailure);
    EXPECT_EQ(link.String(2, 1033), L"");
}

// The unit is plugged without naming firmwareRunning, and the first request confirms that it
// starts out running. Holding the CPU must silence it, and releasing it must bring it back with no
// new load.
TEST_P(FirmwareLoadTest, RunningFirmwareStopsWhileTheCpuIsHeld) {
    const auto& c = GetParam();
    const auto unit = Plug({.family = c.family});
    HostLink link(unit->DevicePath() + L"\\STDUSB");
    ASSERT_EQ(link.In(c.secondRequest, 2).error, 0u);
    ASSERT_EQ(link.Out(0xA0, 0xE600, 0, {0x01}), 0u);
    EXPECT_EQ(link.In(c.secondRequest, 2).error, platform::ErrorGenFailure);
    ASSERT_EQ(link.Out(0xA0, 0xE600, 0, {0x00}), 0u); // memory still holds the image
    EXPECT_TRUE(unit->FirmwareRunning());
}

// The checksum covers the whole 8192 bytes, so the 0xFF filler between records counts too. A
// different filler or size would change the value even with the same records.
std::uint32_t B6ImageCrc() {
    // The memory image the host builds: 8192 bytes of 0xFF with every record copied in.
    std::vector<std::uint8_t> image(8192, 0xFF);
    for (const auto& r : firmware::MeridianB6Firmware()) {
        std::copy(std::begin(r.data), std::end(r.data), image.begin() + r.Address());
    }
    return static_cast<std::uint32_t>(crc32(0L, image.data(), static_cast<uInt>(image.size())));
}

// The B6 row has request 194 and the same checksum in both places, because the stored CRC is the
// one number it is identified by. The checksum is computed from the image, so it follows a change
// of the records.
INSTANTIATE_TEST_SUITE_P(Families, FirmwareLoadTest,
                         ::testing::Values(IdentityCase{Family::KestrelA1, 0xC2, 16, 45301, 0xC1,
                                                        259, L"USB Kestrel A1"},
                                           IdentityCase{Family::MeridianB2, 193, 2, 14166, 194, 528,
                                                        L"USB Meridian B2"},
                                           IdentityCase{Family::MeridianB6, 194, 4, B6ImageCrc(),
                                                        194, B6ImageCrc(), L"USB Meridian B6"}));

class LoaderTest : public simtest::UnitFixture {};

// Memory ends at 65536: 32 bytes from 0xFFF0 would run 16 bytes past it, while 32 bytes from
// 0xFFE0 end exactly there and are accepted.
TEST_F(LoaderTest, WritePastTheEndOfMemoryStalls) {
    const auto unit = Plug({.family = Family::MeridianB6, .firmwareRunning = false});
    HostLink link(unit->DevicePath() + L"\\STDUSB");
    EXPECT_EQ(link.Out(0xA0, 0xFFF0, 0, std::vector<std::uint8_t>(32)), platform::ErrorGenFailure);
    EXPECT_EQ(link.Out(0xA0, 0xFFE0, 0, std::vector<std::uint8_t>(32)), 0u);
}

// A unit plugged in with its firmware running already reports the CRC, without the host storing it
// through request 193 first.
TEST_F(LoaderTest, FamilyCUnitPluggedRunningReportsItsImageCrc) {
    const auto unit = Plug({.family = Family::MeridianB6});
    HostLink link(unit->DevicePath() + L"\\STDUSB");
    EXPECT_EQ(link.InValue(194, 4), B6ImageCrc());
    EXPECT_EQ(sim::MeridianB6Unit::FirmwareImageCrc(), B6ImageCrc());
}

TEST_F(LoaderTest, FamilyCImageLoadsInRunsOfTheMemoryImage) {
    // The family-C host sends runs of up to 4096 bytes of the memory image, not records.
    const auto unit = Plug({.family = Family::MeridianB6, .firmwareRunning = false});
    HostLink link(unit->DevicePath() + L"\\STDUSB");
    std::vector<std::uint8_t> image(8192, 0xFF);
    // Marks which bytes come from a record. The value alone cannot tell, since a record may itself
    // contain 0xFF.
    std::vector<bool> loaded(8192, false);
    for (const auto& r : firmware::MeridianB6Firmware()) {
        std::copy(std::begin(r.data), std::end(r.data), image.begin() + r.Address());
        std::fill(loaded.begin() + r.Address(), loaded.begin() + r.Address() + 64, true);
    }
    ASSERT_EQ(link.Out(0xA0, 0xE600, 0, {0x01}), 0u);
    for (std::size_t at = 0; at < image.size();) {
        if (!loaded[at]) {
            ++at;
            continue;
        }
        std::size_t end = at;
        // A run ends at a gap, at the end of the image or after 4096 bytes. The byte at its start
        // is loaded, so each run has at least one byte and the outer loop moves on.
        while (end < image.size() && loaded[end] && end - at < 4096) {
            ++end;
        }
        ASSERT_EQ(link.Out(0xA0, static_cast<std::uint16_t>(at), 0,
                           std::vector<std::uint8_t>(image.begin() + at, image.begin() + end)),
                  0u);
        at = end;
    }
    ASSERT_EQ(link.Out(0xA0, 0xE600, 0, {0x00}), 0u);
    EXPECT_TRUE(unit->FirmwareRunning());
    // String 0 is the list of supported languages, here the single entry 0x0409.
    EXPECT_EQ(link.String(0, 0), std::wstring(1, L'\x0409'));
}

} // namespace
