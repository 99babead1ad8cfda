/*
 * Checks how attached units are found and described, from the list of interface paths to the
 * strings of one unit. EnumerateDevicePaths yields the paths of one interface class,
 * QueryDeviceInfo reads a single path, and Enumerate turns the units of a class into descriptions.
 * The tests separate three grades of failure: a failed string leaves a field empty, an unreadable
 * unit is left out, and a failed enumeration ends the whole call with an exception. The lab must
 * be installed before any of these calls, which SetUp does.
 */
#include "OpenRecordingDriver.h"
#include "hw/common/CPnpException.h"
#include "hw/common/Enumerate.h"
#include "hw/common/EnumerateDevicePaths.h"
#include "hw/common/QueryDeviceInfo.h"
#include "sim/DeviceLab.h"
#include "sim/DriverRequest.h"
#include "sim/Family.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The classes come from the simulator's own traits, so they match what the plugged units announce.
const usbdk::Guid FamilyA = sim::TraitsOf(sim::Family::KestrelA1).interfaceClass;
const usbdk::Guid FamilyB = sim::TraitsOf(sim::Family::MeridianB2).interfaceClass;
// This value differs from both interface classes, so a description that carried the class searched
// for instead of the factory's id would be noticed.
const usbdk::Guid FactoryId{0x11223344, 0x5566, 0x7788, {1, 2, 3, 4, 5, 6, 7, 8}};

class DiscoveryTest : public ::testing::Test {
protected:
    void SetUp() override { lab_->Install(); }
    void TearDown() override { platform::SetDeviceDriver(nullptr); }

    std::shared_ptr<sim::DeviceLab> lab_ = std::make_shared<sim::DeviceLab>();
};

TEST_F(DiscoveryTest, NoUnitListsNothing) {
    lab_->Plug({.family = sim::Family::MeridianB2, .serial = L"B2"}); // another family
    // The two functions treat their output differently: EnumerateDevicePaths replaces the
    // contents, so the stale entry must go even when nothing is found, whereas Enumerate appends
    // to what the caller already has.
    std::vector<std::wstring> paths = {L"stale"};
    EXPECT_FALSE(EnumerateDevicePaths(FamilyA, paths));
    EXPECT_TRUE(paths.empty());

    std::vector<usbdk::AnalyzerDescription> list(1); // existing entries stay
    Enumerate(FamilyA, FactoryId, list);
    EXPECT_EQ(list.size(), 1u);
}

TEST_F(DiscoveryTest, UnitsOfTheFamilyAreListedInDiscoveryOrder) {
    const auto first = lab_->Plug({.family = sim::Family::KestrelA1, .serial = L"A1-0001"});
    // A unit of the other family sits between the two, so the test covers both the filtering by
    // class and the order of what remains.
    lab_->Plug({.family = sim::Family::MeridianB2, .serial = L"B2-0001"});
    const auto second = lab_->Plug({.family = sim::Family::KestrelA1, .serial = L"A1-0002"});

    std::vector<usbdk::AnalyzerDescription> list;
    Enumerate(FamilyA, FactoryId, list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].devicePath, first->DevicePath());
    EXPECT_EQ(list[0].serial, L"A1-0001");
    EXPECT_EQ(list[1].devicePath, second->DevicePath());
    EXPECT_EQ(list[1].serial, L"A1-0002");
    for (const auto& description : list) {
        EXPECT_EQ(description.product, L"USB Kestrel A1");
        EXPECT_EQ(description.vendor, std::wstring(sim::kVendorName));
        EXPECT_EQ(description.factoryClassId, FactoryId);
    }
}

TEST_F(DiscoveryTest, UnitThatCannotBeReadIsSkippedAndTheOthersListed) {
    const auto unreadable = lab_->Plug({.family = sim::Family::MeridianB2, .serial = L"B2-1"});
    lab_->Plug({.family = sim::Family::MeridianB2, .serial = L"B2-2"});
    const auto silent = lab_->Plug({.family = sim::Family::MeridianB2, .serial = L"B2-3"});
    // Without its device descriptor a unit cannot be described, so it is dropped, but the error
    // must not stop the units after it from being listed.
    unreadable->FailIoControl(sim::IoctlGetDeviceDescriptor, 1, 31, 0);
    // A string that cannot be read leaves the unit listed with that string empty.
    silent->FailIoControl(sim::IoctlGetStringDescriptor, 1, 31, 0);

    std::vector<usbdk::AnalyzerDescription> list;
    Enumerate(FamilyB, FactoryId, list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].serial, L"B2-2");
    // Just one string request was made to fail, and the serial is the first string asked for. It
    // is therefore empty, while the product, asked for next, is read normally.
    EXPECT_EQ(list[1].serial, L"");
    EXPECT_EQ(list[1].product, L"USB Meridian B2");
}

TEST_F(DiscoveryTest, UnitUnpluggedAfterListingIsReportedGone) {
    const auto unit = lab_->Plug({.family = sim::Family::KestrelA1, .serial = L"A1"});
    std::vector<std::wstring> paths;
    ASSERT_TRUE(EnumerateDevicePaths(FamilyA, paths));
    // Unplugging between listing and querying reproduces the gap in which a listed path goes
    // stale. The query then throws error 2, file not found, and leaves the caller's info without a
    // path.
    lab_->Unplug(paths[0]);

    DeviceInfo info;
    try {
        QueryDeviceInfo(paths[0], info);
        FAIL() << "no exception";
    } catch (const CPnpException& e) {
        EXPECT_EQ(e.GetErrorCode(), 2);
    }
    EXPECT_TRUE(info.devicePath.empty());
}

TEST_F(DiscoveryTest, EnumerationFailureLeavesEnumerateAndAddsNothing) {
    lab_->Plug({.family = sim::Family::KestrelA1, .serial = L"A1"});
    // A failure of the enumeration itself is not the same as finding no unit. It leaves Enumerate
    // as an exception with the driver's error, so the caller does not mistake it for an empty
    // list.
    lab_->FailNextEnumeration(5);
    std::vector<usbdk::AnalyzerDescription> list;
    try {
        Enumerate(FamilyA, FactoryId, list);
        FAIL() << "no exception";
    } catch (const CPnpException& e) {
        EXPECT_EQ(e.GetErrorCode(), 5);
        EXPECT_EQ(e.GetUsbStatus(), 0u);
    }
    EXPECT_TRUE(list.empty());
}

TEST_F(DiscoveryTest, QueryDeviceInfoOpensSharedAndAsksForUsEnglishStrings) {
    const auto unit = lab_->Plug({.family = sim::Family::KestrelA1, .serial = L"A1-0001"});
    const auto driver = std::make_shared<OpenRecordingDriver>(lab_);
    // The recorder goes in after plugging and before the query, so the one open it sees belongs to
    // QueryDeviceInfo.
    platform::SetDeviceDriver(driver);
    DeviceInfo info;
    QueryDeviceInfo(unit->DevicePath(), info);

    const auto opens = driver->Opens();
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].path, unit->DevicePath() + L"\\STDUSB");
    EXPECT_EQ(opens[0].access, platform::AccessRead | platform::AccessWrite);
    EXPECT_EQ(opens[0].share, platform::ShareRead | platform::ShareWrite);
    EXPECT_EQ(opens[0].flags, 0u) << "no overlapped I/O";

    // Serial, product, then vendor (string indices 3, 2, 1 of this unit), language 0x0409.
    std::vector<std::vector<std::uint8_t>> inputs;
    for (const auto& request : unit->Requests()) {
        if (request.ioControlCode == sim::IoctlGetStringDescriptor) {
            inputs.push_back(request.data);
        }
    }
    // Each input is four bytes: the string index, a zero, then the language with its low byte
    // first, so 0x0409 appears as 09 04. Comparing the whole list also fixes the order of the
    // requests.
    const std::vector<std::vector<std::uint8_t>> expected = {
        {3, 0, 0x09, 0x04}, {2, 0, 0x09, 0x04}, {1, 0, 0x09, 0x04}};
    EXPECT_EQ(inputs, expected);
    EXPECT_EQ(info.deviceRelease, 0x0100);
}

TEST_F(DiscoveryTest, QueryDeviceInfoReadsDescriptorAndStrings) {
    const auto running = lab_->Plug({.family = sim::Family::KestrelA1, .serial = L"A1-0009"});
    // No serial string (index 0) on this one; before its firmware runs it has no strings.
    const auto noSerial = lab_->Plug({.family = sim::Family::KestrelA1});
    const auto bare = lab_->Plug({.family = sim::Family::KestrelA1, .firmwareRunning = false});

    DeviceInfo info;
    QueryDeviceInfo(running->DevicePath(), info);
    EXPECT_EQ(info.devicePath, running->DevicePath());
    EXPECT_EQ(info.vendor, std::wstring(sim::kVendorName));
    EXPECT_EQ(info.product, L"USB Kestrel A1");
    EXPECT_EQ(info.serial, L"A1-0009");
    EXPECT_EQ(info.vendorId, sim::kVendorId);
    EXPECT_EQ(info.productId, sim::TraitsOf(sim::Family::KestrelA1).productId);

    // Only the requests of the query that follows may be counted.
    noSerial->ClearRequests();
    DeviceInfo other;
    QueryDeviceInfo(noSerial->DevicePath(), other);
    EXPECT_EQ(other.serial, L"");
    EXPECT_EQ(other.product, L"USB Kestrel A1");
    unsigned stringRequests = 0;
    for (const auto& request : noSerial->Requests()) {
        // The comparison adds 1 for a string request and 0 otherwise. Product and vendor remain,
        // hence 2.
        stringRequests += request.ioControlCode == sim::IoctlGetStringDescriptor;
    }
    EXPECT_EQ(stringRequests, 2u) << "index 0 is not asked for";

    // The driver's 128-byte answer holds at most 64 characters.
    const auto longSerial =
        lab_->Plug({.family = sim::Family::KestrelA1, .serial = std::wstring(80, L'7')});
    DeviceInfo truncated;
    QueryDeviceInfo(longSerial->DevicePath(), truncated);
    // At two bytes per character, 128 bytes hold 64 characters. The serial of 80 sevens is cut to
    // 64 of them, and the query still succeeds.
    EXPECT_EQ(truncated.serial, std::wstring(64, L'7'));

    DeviceInfo unloaded;
    QueryDeviceInfo(bare->DevicePath(), unloaded);
    // Missing strings are not an error: the query returns normally, and the product id from the
    // descriptor is what identifies a unit without firmware.
    EXPECT_EQ(unloaded.product, L"");
    EXPECT_EQ(unloaded.productId, sim::kBareProductId);
}

} // namespace
