// Enumeration and opening of simulated units through the platform's device services.

#include "sim/DeviceLab.h"
#include "platform/DeviceInterfaceSet.h"
#include "tests/sim/HostLink.h"

#include <gtest/gtest.h>

namespace {

using sim::Family;

// Plugs simulated units into a DeviceLab and looks for them as host code does, by listing device
// interface paths and opening them. SetUp installs the lab and TearDown removes the device driver,
// so one test's units do not show up in the next. Paths walks an interface set to its end, and its
// result is compared with the DevicePath of the plugged units. The last test does without the
// fixture to show what a host finds with no driver at all.
class DeviceLabTest : public ::testing::Test {
protected:
    void SetUp() override { lab->Install(); }
    void TearDown() override { platform::SetDeviceDriver(nullptr); }

    // Asks for index 0, 1, 2 and so on until GetPath fails, and expects that failure to be
    // ErrorNoMoreItems. An enumeration that breaks off for another reason is therefore reported
    // and not mistaken for a short list.
    std::vector<std::wstring> Paths(Family family) {
        platform::DeviceInterfaceSet set;
        EXPECT_EQ(set.Open(sim::TraitsOf(family).interfaceClass), 0u);
        std::vector<std::wstring> paths;
        std::wstring path;
        platform::ErrorCode error = 0;
        for (std::uint32_t i = 0; (error = set.GetPath(i, path)) == 0; ++i) {
            paths.push_back(path);
        }
        EXPECT_EQ(error, platform::ErrorNoMoreItems);
        return paths;
    }

    std::shared_ptr<sim::DeviceLab> lab = std::make_shared<sim::DeviceLab>();
};

TEST_F(DeviceLabTest, EnumeratesZeroOneAndTwoUnitsInPlugOrder) {
    EXPECT_TRUE(Paths(Family::MeridianB2).empty());

    const auto first = lab->Plug({.family = Family::MeridianB2, .serial = L"B2-0001"});
    EXPECT_EQ(Paths(Family::MeridianB2), std::vector<std::wstring>{first->DevicePath()});

    // Plugged between the two B2 units to show that another family neither enters their list nor
    // disturbs its order.
    lab->Plug({.family = Family::KestrelA1, .serial = L"A1-0001"});
    const auto second = lab->Plug({.family = Family::MeridianB2, .serial = L"B2-0002"});
    EXPECT_EQ(Paths(Family::MeridianB2),
              (std::vector<std::wstring>{first->DevicePath(), second->DevicePath()}));
    EXPECT_EQ(Paths(Family::KestrelA1).size(), 1u);
    EXPECT_TRUE(Paths(Family::MeridianB6).empty());
}

TEST_F(DeviceLabTest, UnpluggedUnitLeavesTheListAndNoLongerOpens) {
    const auto first = lab->Plug({.family = Family::MeridianB6, .serial = L"B6-1"});
    const auto second = lab->Plug({.family = Family::MeridianB6, .serial = L"B6-2"});
    ASSERT_TRUE(lab->Unplug(first->DevicePath()));
    EXPECT_EQ(Paths(Family::MeridianB6), std::vector<std::wstring>{second->DevicePath()});

    simtest::HostLink gone(first->DevicePath() + L"\\STDUSB");
    EXPECT_EQ(gone.openError, platform::ErrorFileNotFound);
    simtest::HostLink device(first->DevicePath());
    EXPECT_EQ(device.openError, platform::ErrorFileNotFound);
    // The path is already gone, so unplugging it a second time finds no unit and returns false.
    EXPECT_FALSE(lab->Unplug(first->DevicePath()));
}

TEST_F(DeviceLabTest, PathsLookLikeDeviceInterfacePathsAndStayUnique) {
    // Family and serial are the same for both units, so something else in the path has to tell
    // them apart.
    const auto a = lab->Plug({.family = Family::KestrelA1, .serial = L"X"});
    const auto b = lab->Plug({.family = Family::KestrelA1, .serial = L"X"});
    EXPECT_NE(a->DevicePath(), b->DevicePath());
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    EXPECT_EQ(a->DevicePath().rfind(L"\\\\?\\usb#vid_f055&pid_a100#X&", 0), 0u);
    EXPECT_NE(a->DevicePath().find(L"{02fb534a-dd27-4d82-9b40-bdf67ede8d7e}"), std::wstring::npos);
}

struct EndpointCase {
    Family family;
    // Appended to the device path as it stands, so it brings its own backslash; an empty suffix
    // opens the device itself.
    const wchar_t* suffix;
    platform::ErrorCode expected;
};

class EndpointTest : public DeviceLabTest, public ::testing::WithParamInterface<EndpointCase> {};

TEST_P(EndpointTest, OpensTheEndpointsTheFamilyHas) {
    const auto& c = GetParam();
    const auto unit = lab->Plug({.family = c.family});
    simtest::HostLink link(unit->DevicePath() + c.suffix, platform::FlagOverlapped);
    EXPECT_EQ(link.openError, c.expected);
    EXPECT_EQ(link.handle == platform::InvalidHandle, c.expected != 0);
}

// Besides the plain names, the cases check that a lower-case name opens, that DATAOUT exists on
// the B6 but not on the other two families, and that a name without its backslash is not found.
INSTANTIATE_TEST_SUITE_P(
    Families, EndpointTest,
    ::testing::Values(EndpointCase{Family::KestrelA1, L"", 0},
                      EndpointCase{Family::KestrelA1, L"\\STDUSB", 0},
                      EndpointCase{Family::KestrelA1, L"\\DATAIN", 0},
                      EndpointCase{Family::KestrelA1, L"\\DATAOUT", platform::ErrorFileNotFound},
                      EndpointCase{Family::MeridianB2, L"\\datain", 0},
                      EndpointCase{Family::MeridianB2, L"\\DATAOUT", platform::ErrorFileNotFound},
                      EndpointCase{Family::MeridianB6, L"\\DATAOUT", 0},
                      EndpointCase{Family::MeridianB6, L"\\CONTROL", platform::ErrorFileNotFound},
                      EndpointCase{Family::MeridianB6, L"STDUSB", platform::ErrorFileNotFound}));

TEST_F(DeviceLabTest, EnumerationFailureIsReportedWithItsCode) {
    lab->Plug({.family = Family::MeridianB2});
    // The failure applies to one enumeration only: the Open below uses it up, and the Paths call
    // after it finds the unit again.
    lab->FailNextEnumeration(platform::ErrorNotEnoughMemory);
    platform::DeviceInterfaceSet set;
    EXPECT_EQ(set.Open(sim::TraitsOf(Family::MeridianB2).interfaceClass),
              platform::ErrorNotEnoughMemory);
    EXPECT_EQ(Paths(Family::MeridianB2).size(), 1u);
}

TEST(DeviceLabWithoutDriver, FindsNothingAndOpensNothing) {
    platform::SetDeviceDriver(nullptr);
    platform::DeviceInterfaceSet set;
    // Opening the set succeeds even without a driver; the absence of units shows only when the
    // first path is asked for.
    ASSERT_EQ(set.Open(sim::TraitsOf(Family::KestrelA1).interfaceClass), 0u);
    std::wstring path;
    EXPECT_EQ(set.GetPath(0, path), platform::ErrorNoMoreItems);
    simtest::HostLink link(L"\\\\?\\usb#vid_f055&pid_a100#1#{x}\\STDUSB");
    EXPECT_EQ(link.openError, platform::ErrorFileNotFound);
}

} // namespace
