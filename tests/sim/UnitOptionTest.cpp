// The --unit option: parsing FAMILY[:key=value,...] and plugging the unit it describes.

#include "sim/UnitOption.h"
#include "platform/DeviceInterfaceSet.h"
#include "tests/sim/UnitFixture.h"

#include <stdexcept>

namespace {

using sim::Family;

// One option string sets ten keys at once. It uses the B2 family because fpga=trigger is refused
// for kestrel-a1, and it leaves token out because the B2 refuses that key; both refusals are in
// the Texts table below.
TEST(UnitOptionTest, ParsesFamilyAndKeys) {
    const auto config = sim::ParseUnitOption(
        "meridian-b2:serial=B2-0001,scenario=high-speed-hub-split,seed=7,firmware=none,"
        "fpga=trigger,driver=2.00.1600.0,link=full,pacing=fast,samehost=1,capacity=4096");
    EXPECT_EQ(config.family, Family::MeridianB2);
    EXPECT_EQ(config.serial, L"B2-0001");
    EXPECT_EQ(config.scenario, "high-speed-hub-split");
    EXPECT_EQ(config.seed, 7u);
    EXPECT_FALSE(config.firmwareRunning);
    EXPECT_EQ(config.fpga, sim::FpgaPreload::Trigger);
    // The four version parts are packed as 16-bit words, from the top: third, fourth, first,
    // second. For 2.00.1600.0 that is 0x0640 (1600), 0, 2, 0. An option without the driver key
    // leaves this field without a value, and the comparison then fails.
    EXPECT_EQ(config.driverVersion, 0x0640000000020000ULL);
    EXPECT_FALSE(config.highSpeedLink);
    EXPECT_EQ(config.pacing, sim::Pacing::Fast);
    EXPECT_TRUE(config.sameHostController);
    EXPECT_EQ(config.captureCapacity, 4096u);
}

TEST(UnitOptionTest, FamilyAloneGivesTheDefaults) {
    const auto config = sim::ParseUnitOption("kestrel-a1");
    EXPECT_EQ(config.family, Family::KestrelA1);
    EXPECT_TRUE(config.serial.empty());
    EXPECT_TRUE(config.firmwareRunning);
    EXPECT_FALSE(config.driverVersion.has_value());
    // The token needs a B6 here, since the same key on a B2 is an error.
    EXPECT_EQ(sim::ParseUnitOption("meridian-b6:token=513").ownershipToken, 513);
}

class BadUnitOption : public ::testing::TestWithParam<const char*> {};

TEST_P(BadUnitOption, IsRefusedWithAMessage) {
    try {
        // The result is dropped because the call has to throw. FAIL() returns from the test
        // without throwing, so the handler below never sees it, and an exception of another type
        // is left for GoogleTest to report as a failure.
        sim::ParseUnitOption(GetParam());
        FAIL() << "accepted " << GetParam();
    } catch (const std::invalid_argument& e) {
        // rfind with start position 0 can match at the very beginning or not at all, which makes
        // this a "starts with" check.
        EXPECT_EQ(std::string(e.what()).rfind("--unit: ", 0), 0u) << e.what();
    }
}

// Several texts are wrong just for their family: fpga=trigger parses for a B2 and token for a B6.
// Others sit just past a limit: 18446744073709551616 is one more than 64 bits hold, and 70000 and
// the version part 99999 do not fit in 16 bits.
INSTANTIATE_TEST_SUITE_P(
    Texts, BadUnitOption,
    ::testing::Values("", "meridian-b9", "kestrel-a1:", "kestrel-a1:serial",
                      "kestrel-a1:colour=red", "kestrel-a1:fpga=trigger",
                      "kestrel-a1:scenario=high-speed-bulk-storage", "meridian-b2:scenario=nothing",
                      "meridian-b2:token=1", "meridian-b6:token=70000", "meridian-b2:driver=1.2.3",
                      "meridian-b2:driver=1.2.3.99999", "meridian-b2:capacity=12",
                      "meridian-b2:samehost=maybe", "meridian-b2:pacing=slow",
                      // numbers are plain decimal digits
                      "meridian-b2:capacity=0x1000", "kestrel-a1:seed=+1", "kestrel-a1:seed=-1",
                      "kestrel-a1:seed= 1", "kestrel-a1:seed=1 ",
                      "kestrel-a1:seed=", "kestrel-a1:seed=18446744073709551616",
                      "meridian-b6:token=1e3", "meridian-b2:driver=+1.0.0.0",
                      // a key holds one value
                      "kestrel-a1:serial=A,serial=B", "kestrel-a1:seed=1,pacing=fast,seed=2"));

struct MessageCase {
    const char* text;
    const char* message;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// MessageCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const MessageCase& c, std::ostream* os) {
    *os << c.text;
}

class UnitOptionMessage : public ::testing::TestWithParam<MessageCase> {};

TEST_P(UnitOptionMessage, SaysWhatIsWrong) {
    try {
        sim::ParseUnitOption(GetParam().text);
        FAIL() << "accepted " << GetParam().text;
    } catch (const std::invalid_argument& e) {
        // The whole text is compared, so rewording a message in the parser means changing the
        // table below too.
        EXPECT_EQ(std::string(e.what()), GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, UnitOptionMessage,
    ::testing::Values(MessageCase{"kestrel-a1:fpga=trigger", "--unit: fpga must be loaded or none"},
                      MessageCase{"meridian-b2:fpga=other",
                                  "--unit: fpga must be loaded, none, standard or trigger"},
                      MessageCase{"kestrel-a1:serial=A,serial=B",
                                  "--unit: key 'serial' given more than once"},
                      MessageCase{"kestrel-a1:seed=+1",
                                  "--unit: bad number '+1' for seed (decimal digits, at most "
                                  "18446744073709551615)"}));

TEST(UnitOptionTest, NumbersAreDecimalDigitsUpToTheirLimit) {
    EXPECT_EQ(sim::ParseUnitOption("kestrel-a1:seed=18446744073709551615").seed,
              18446744073709551615ULL);
    // Leading zeros are accepted and do not change the value.
    EXPECT_EQ(sim::ParseUnitOption("kestrel-a1:seed=007").seed, 7u);
    EXPECT_EQ(sim::ParseUnitOption("meridian-b6:token=65535").ownershipToken, 65535);
    EXPECT_EQ(sim::ParseUnitOption("meridian-b2:capacity=1099511627776").captureCapacity,
              1099511627776ULL);
    // Same word order as above, now with a second part that is not zero: 2000 is 0x07D0 on top,
    // then 0, 1, and 10 as 0x000A in the lowest word.
    EXPECT_EQ(sim::ParseUnitOption("meridian-b2:driver=1.10.2000.0").driverVersion,
              0x07D000000001000AULL);
}

class PlugUnitOptionTest : public simtest::UnitFixture {};

TEST_F(PlugUnitOptionTest, PluggedUnitIsListedWithItsSerial) {
    const auto unit = sim::PlugUnitOption(*lab, "meridian-b6:serial=B6-0042");
    platform::DeviceInterfaceSet set;
    // ASSERT, because GetPath has nothing to list unless the set opened; 0 means success for both
    // calls.
    ASSERT_EQ(set.Open(sim::TraitsOf(Family::MeridianB6).interfaceClass), 0u);
    std::wstring path;
    ASSERT_EQ(set.GetPath(0, path), 0u);
    EXPECT_EQ(path, unit->DevicePath());
    // The serial is read back over a link opened on the listed path, so the test covers the way
    // from the option text to what a host sees.
    simtest::HostLink link(path + L"\\STDUSB");
    EXPECT_EQ(link.String(3, 1033), L"B6-0042");
}

TEST(UnitOptionHelpTest, NamesEveryKeyAndScenario) {
    const auto help = sim::UnitOptionHelp();
    for (const char* word :
         {"--unit", "serial=", "scenario=", "seed=", "firmware=", "fpga=", "driver=", "link=",
          "pacing=", "samehost=", "capacity=", "token=", "high-speed-bulk-storage", "idle"}) {
        EXPECT_NE(help.find(word), std::string::npos) << word;
    }
}

} // namespace
