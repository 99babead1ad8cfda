/*
 * Checks how a Meridian B2 is opened, commanded and loaded with its firmware and FPGA images. Plug
 * connects a simulated unit in a chosen state, and CountOut tells afterwards how many requests of
 * one number it received: 160 carries firmware, 241 FPGA chunks. The firmware is sent only when
 * the unit's version words differ. The choice of FPGA image depends on the trigger configuration,
 * a global record that the loading code reads, so TearDown has to reset it along with the driver.
 */
#include "hw/meridian/MeridianB2Loading.h"
#include "hw/common/CPnpException.h"
#include "hw/common/DriverVersion.h"
#include "hw/common/LoadFirmware.h"
#include "hw/meridian/MeridianDeviceB2.h"
#include "hw/trigger/TriggerConfiguration.h"
#include "sim/DeviceLab.h"
#include "sim/DriverRequest.h"
#include "sim/MeridianB2Unit.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

class MeridianB2LoadingTest : public ::testing::Test {
protected:
    void SetUp() override { lab_->Install(); }
    void TearDown() override {
        // Without this a trigger set by one test would make the next one load the trigger image.
        ResetTriggerConfiguration(CurrentTriggerConfiguration);
        platform::SetDeviceDriver(nullptr);
    }

    std::shared_ptr<sim::MeridianB2Unit> Plug(bool firmwareRunning, sim::FpgaPreload fpga) {
        auto unit = std::static_pointer_cast<sim::MeridianB2Unit>(lab_->Plug(
            {.family = sim::Family::MeridianB2, .firmwareRunning = firmwareRunning, .fpga = fpga}));
        EXPECT_EQ(device_.Open(unit->DevicePath()), 0);
        unit->ClearRequests();
        return unit;
    }

    static std::size_t CountOut(const sim::SimUnit& unit, std::uint8_t request) {
        std::size_t count = 0;
        for (const auto& r : unit.Requests()) {
            // The whole condition is evaluated first and adds 1 or 0. Requests with direction IN
            // are left out, so reads under the same number do not count.
            count += r.ioControlCode == sim::IoctlControlTransfer && r.setup.request == request &&
                     !r.setup.IsIn();
        }
        return count;
    }

    // Returns an empty string when loading succeeds, otherwise the message of the
    // std::runtime_error.
    static std::string LoadingError(MeridianDeviceB2& device) {
        try {
            LoadMeridianB2Images(device);
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "";
    }

    std::shared_ptr<sim::DeviceLab> lab_ = std::make_shared<sim::DeviceLab>();
    MeridianDeviceB2 device_;
};

TEST_F(MeridianB2LoadingTest, OpenFailureCodes) {
    EXPECT_EQ(static_cast<std::uint32_t>(device_.Open(L"\\\\?\\usb#gone")), 0x80070001u);
    const auto noPipe = lab_->Plug({.family = sim::Family::MeridianB2, .dataInEndpoint = false});
    EXPECT_EQ(static_cast<std::uint32_t>(device_.Open(noPipe->DevicePath())), 0x80070002u);
    EXPECT_FALSE(device_.IsOpen());
    const auto unit = lab_->Plug({.family = sim::Family::MeridianB2});
    // The same device object opens normally after two failed attempts, so a failure must leave
    // nothing behind that blocks the next Open.
    EXPECT_EQ(device_.Open(unit->DevicePath()), 0);
    EXPECT_TRUE(device_.IsOpen());
}

TEST_F(MeridianB2LoadingTest, CaptureCommandsAndLinkCheckReachTheUnit) {
    const auto unit = Plug(true, sim::FpgaPreload::Standard);
    device_.PrepareCapture();
    device_.StartCapture();
    EXPECT_TRUE(unit->Capturing());
    device_.SendStopCapture();
    // The unit has stopped as soon as SendStopCapture returns; FinishStop is a separate second
    // step that comes after it.
    EXPECT_FALSE(unit->Capturing());
    device_.FinishStop();
    EXPECT_EQ(device_.ReadBufferLevel(), unit->BufferedBytes());
    EXPECT_TRUE(device_.IsHighSpeedLink());
    // The link is high speed, as the line before shows, so the false result comes from the failing
    // request alone.
    unit->FailRequest(17, 1, 31, 0);
    EXPECT_FALSE(device_.IsHighSpeedLink());
}

TEST_F(MeridianB2LoadingTest, FirmwareLoadedOnlyWhenVersionWordsDiffer) {
    const auto running = Plug(true, sim::FpgaPreload::Standard);
    // 1 means that the version words matched and nothing was sent, 0 that the firmware was loaded
    // by this call.
    EXPECT_EQ(LoadMeridianB2Firmware(device_), 1);
    EXPECT_EQ(CountOut(*running, 160), 0u);

    MeridianDeviceB2 other;
    const auto bare = lab_->Plug({.family = sim::Family::MeridianB2, .firmwareRunning = false});
    ASSERT_EQ(other.Open(bare->DevicePath()), 0);
    EXPECT_EQ(LoadMeridianB2Firmware(other), 0);
    EXPECT_EQ(CountOut(*bare, 160), 97u); // hold, 95 records, release
    EXPECT_TRUE(bare->FirmwareRunning());
    // Read back from the unit after the load: these two words are what the next start compares, so
    // it would find the firmware in place.
    EXPECT_EQ(other.ReadFirmwareIdentity(), (FirmwareIdentity{14166, 528}));
}

// The standard image is skipped when the unit already holds it. The trigger image is sent whenever
// a trigger is in use, even if the unit holds it. A full load takes 45 chunks, so the count shows
// whether the image was sent and the tag shows which one.
TEST_F(MeridianB2LoadingTest, FpgaImageChoice) {
    struct Case {
        const char* name;
        sim::FpgaPreload held;
        bool triggerInUse;
        std::size_t chunks;
        std::uint32_t tagAfter;
    };
    const Case cases[] = {
        {"standard held, no trigger", sim::FpgaPreload::Standard, false, 0,
         MeridianB2StandardFpgaTag},
        {"nothing held, no trigger", sim::FpgaPreload::None, false, 45, MeridianB2StandardFpgaTag},
        {"trigger held, no trigger", sim::FpgaPreload::Trigger, false, 45,
         MeridianB2StandardFpgaTag},
        {"trigger held, trigger in use", sim::FpgaPreload::Trigger, true, 45,
         MeridianB2TriggerFpgaTag},
        {"standard held, trigger in use", sim::FpgaPreload::Standard, true, 45,
         MeridianB2TriggerFpgaTag},
    };
    for (const Case& c : cases) {
        // A new device and unit for each row, because a load changes the image the next row would
        // start from.
        MeridianDeviceB2 device;
        const auto unit = std::static_pointer_cast<sim::MeridianB2Unit>(
            lab_->Plug({.family = sim::Family::MeridianB2, .fpga = c.held}));
        ASSERT_EQ(device.Open(unit->DevicePath()), 0);
        unit->ClearRequests();
        // Any result that is not negative counts as success here; the chunk count tells whether
        // something was sent.
        EXPECT_GE(LoadMeridianB2Fpga(device, c.triggerInUse), 0) << c.name;
        EXPECT_EQ(CountOut(*unit, 241), c.chunks) << c.name;
        EXPECT_EQ(unit->FpgaTag(), c.tagAfter) << c.name;
    }
}

TEST_F(MeridianB2LoadingTest, RecordingStartFollowsTheCurrentTriggerRecord) {
    const auto unit = Plug(true, sim::FpgaPreload::Standard);
    EXPECT_EQ(LoadingError(device_), "");
    EXPECT_EQ(CountOut(*unit, 241), 0u) << "standard image held, no trigger in use";

    // A single counter action is enough to count as a trigger in use.
    CurrentTriggerConfiguration.counterActions[0] = 1;
    EXPECT_EQ(LoadingError(device_), "");
    EXPECT_EQ(unit->FpgaTag(), MeridianB2TriggerFpgaTag);
    EXPECT_EQ(LoadingError(device_), "");
    // The requests are not cleared between the loads, so the count adds up: 0 + 45 + 45 = 90.
    EXPECT_EQ(CountOut(*unit, 241), 90u) << "the trigger image is sent every time";
}

TEST_F(MeridianB2LoadingTest, FpgaWhoseTagDoesNotMatchAfterLoadFails) {
    const auto unit = Plug(true, sim::FpgaPreload::None);
    const auto image = firmware::MeridianB2FpgaStandard();
    std::vector<std::uint8_t> damaged(image.begin(), image.end());
    // One flipped bit in the last byte is enough for the unit not to show the expected tag after
    // the load.
    damaged.back() ^= 0x01;
    EXPECT_EQ(
        LoadTaggedFpga(device_, damaged.data(), damaged.size(), MeridianB2StandardFpgaTag, false),
        FpgaTagMismatch);

    // The unit still lacks the standard image, so loading starts again from the first chunk and
    // stops at the third.
    unit->FailRequest(241, 3, 31, 0);
    EXPECT_EQ(LoadingError(device_), "Failed to program Field Programmable Gate Array.");
}

TEST_F(MeridianB2LoadingTest, FirmwareFailureGivesTheFirmwareMessage) {
    const auto unit = Plug(false, sim::FpgaPreload::None);
    // Request 1 is the hold, so the 50th is the 49th of the 95 records.
    unit->FailRequest(160, 50, 31, 0);
    EXPECT_EQ(LoadingError(device_), "Failed to program Firmware.");
    // The firmware comes first, and its failure ends the loading before any FPGA chunk is sent.
    EXPECT_EQ(CountOut(*unit, 241), 0u);
}

TEST_F(MeridianB2LoadingTest, DriverCheckWithUnreadableVersion) {
    const auto unit = Plug(true, sim::FpgaPreload::Standard);
    EXPECT_NO_THROW(CheckDriverVersion(device_, MeridianDeviceB2::ExpectedDriverVersion,
                                       MeridianDeviceB2::DriverName));
    // A version that cannot be read counts as 0.00.0000.0, so the check refuses the driver instead
    // of letting it pass.
    unit->FailIoControl(sim::IoctlGetDriverVersion, 1, 31, 0);
    try {
        CheckDriverVersion(device_, MeridianDeviceB2::ExpectedDriverVersion,
                           MeridianDeviceB2::DriverName);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "The installed version of the USB Meridian driver\n"
                               "is not compatible with this version of the software.\n\n"
                               "Version 0.00.0000.0 is installed\n"
                               "Version 2.00.1600.0 is needed\n\n"
                               "Please install the correct version of the driver.");
    }
}

} // namespace
