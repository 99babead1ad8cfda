/*
 * Exercises the Kestrel A1 device object against a simulated unit: opening and closing, error
 * codes, cached strings, capture commands and the driver version check. SetUp installs the
 * simulated driver and plugs one unit, but each test opens the device itself, so the closed state
 * can be tested as well. Open reports failure by its return value, whereas OpenForAnalyzer and
 * EnsureOpen throw. Tests that need a differently equipped unit plug a second one into the same
 * lab.
 */
#include "hw/kestrel/KestrelDeviceA1.h"
#include "hw/common/CPnpException.h"
#include "hw/common/DriverVersion.h"
#include "sim/DeviceLab.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace {

class KestrelDeviceA1Test : public ::testing::Test {
protected:
    void SetUp() override {
        lab_->Install();
        unit_ = lab_->Plug({.family = sim::Family::KestrelA1, .serial = L"A1-0001"});
    }
    void TearDown() override { platform::SetDeviceDriver(nullptr); }

    std::shared_ptr<sim::DeviceLab> lab_ = std::make_shared<sim::DeviceLab>();
    std::shared_ptr<sim::SimUnit> unit_;
    KestrelDeviceA1 device_;
};

TEST_F(KestrelDeviceA1Test, OpenAndClose) {
    EXPECT_FALSE(device_.IsOpen());
    ASSERT_EQ(device_.Open(unit_->DevicePath()), 0);
    EXPECT_TRUE(device_.IsOpen());
    EXPECT_TRUE(device_.DataIn().IsOpen());
    EXPECT_NE(device_.GetPipeHandle(), platform::InvalidHandle);
    EXPECT_EQ(device_.GetDevicePath(), unit_->DevicePath());

    device_.Close();
    EXPECT_FALSE(device_.IsOpen());
    EXPECT_FALSE(device_.DataIn().IsOpen());
    // Close drops the handles but keeps the path, which is what lets EnsureOpen reopen the device
    // without being given one.
    EXPECT_EQ(device_.GetDevicePath(), unit_->DevicePath()) << "kept for reopening";
    device_.EnsureOpen();
    EXPECT_TRUE(device_.IsOpen());
}

TEST_F(KestrelDeviceA1Test, OpenOfMissingUnitGivesControlMissing) {
    // Open returns a signed code, so it is cast before the comparison with a value that has its
    // top bit set.
    EXPECT_EQ(static_cast<std::uint32_t>(device_.Open(L"\\\\?\\usb#gone")), 0x80070001u);
    EXPECT_FALSE(device_.IsOpen());
    try {
        device_.OpenForAnalyzer(L"\\\\?\\usb#gone");
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unable to open the specified device.");
    }
    // The failed attempts above must not count as a usable device: EnsureOpen throws too, with a
    // message of its own.
    try {
        device_.EnsureOpen();
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "The object was not properly created.");
    }
}

TEST_F(KestrelDeviceA1Test, OpenOfUnitWithoutDataInGivesPipeMissingAndLeavesItClosed) {
    const auto noPipe = lab_->Plug({.family = sim::Family::KestrelA1, .dataInEndpoint = false});
    // The unit is found but lacks its data endpoint, which gives 0x80070002 instead of 0x80070001.
    // The half-finished open has to be undone, so IsOpen must be false afterwards.
    EXPECT_EQ(static_cast<std::uint32_t>(device_.Open(noPipe->DevicePath())), 0x80070002u);
    EXPECT_FALSE(device_.IsOpen());
    EXPECT_THROW(device_.OpenForAnalyzer(noPipe->DevicePath()), std::runtime_error);
}

TEST_F(KestrelDeviceA1Test, StringsAreReadOnceFromTheUnit) {
    ASSERT_EQ(device_.Open(unit_->DevicePath()), 0);
    // This first read fetches the name while the unit is still plugged; the check after Unplug
    // relies on it.
    EXPECT_EQ(device_.GetProductName(), L"USB Kestrel A1");
    EXPECT_EQ(device_.GetSerialNumber(), L"A1-0001");
    EXPECT_EQ(device_.GetVendorName(), std::wstring(sim::kVendorName));
    EXPECT_EQ(device_.GetDeviceInfo().devicePath, unit_->DevicePath());

    // Read once: an unplugged unit still gives the strings read before.
    lab_->Unplug(unit_->DevicePath());
    EXPECT_EQ(device_.GetProductName(), L"USB Kestrel A1");

    // A second object has no strings stored yet, so its first read has to go to the missing unit
    // and throws. This shows that the name above came from the object's own copy.
    KestrelDeviceA1 unread;
    unread.Open(unit_->DevicePath());
    EXPECT_THROW(unread.GetProductName(), CPnpException);
}

TEST_F(KestrelDeviceA1Test, CaptureCommandsAndLinkCheckReachTheUnit) {
    ASSERT_EQ(device_.Open(unit_->DevicePath()), 0);
    device_.StartCapture();
    EXPECT_TRUE(unit_->Capturing());
    device_.StopCapture();
    EXPECT_FALSE(unit_->Capturing());
    // Capture is started again so that SendStopCapture has a running capture to end; otherwise the
    // next check would hold without it.
    device_.StartCapture();
    device_.SendStopCapture();
    EXPECT_FALSE(unit_->Capturing());
    EXPECT_TRUE(device_.IsHighSpeedLink());

    const auto fullSpeed = lab_->Plug({.family = sim::Family::KestrelA1, .highSpeedLink = false});
    KestrelDeviceA1 other;
    ASSERT_EQ(other.Open(fullSpeed->DevicePath()), 0);
    EXPECT_FALSE(other.IsHighSpeedLink());
    fullSpeed->FailRequest(0xB5, 1, 31, 0);
    EXPECT_FALSE(other.IsHighSpeedLink()) << "a failing check reads as not high speed";
}

TEST_F(KestrelDeviceA1Test, DriverCheckNamesInstalledAndNeededVersion) {
    ASSERT_EQ(device_.Open(unit_->DevicePath()), 0);
    EXPECT_NO_THROW(CheckDriverVersion(device_, KestrelDeviceA1::ExpectedDriverVersion,
                                       KestrelDeviceA1::DriverName));

    // The version is made of four 16-bit parts, with the upper and lower halves of the number
    // swapped in the text. The lower half 0x00020000 gives 2 and 00, the upper half 0x06400000
    // gives 1600 and 0, together 2.00.1600.0.
    unit_->SetDriverVersion(0x0640000000020000ull); // the Meridian B2 driver
    try {
        CheckDriverVersion(device_, KestrelDeviceA1::ExpectedDriverVersion,
                           KestrelDeviceA1::DriverName);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "The installed version of the USB Kestrel driver\n"
                               "is not compatible with this version of the software.\n\n"
                               "Version 2.00.1600.0 is installed\n"
                               "Version 1.10.2000.0 is needed\n\n"
                               "Please install the correct version of the driver.");
    }
}

} // namespace
