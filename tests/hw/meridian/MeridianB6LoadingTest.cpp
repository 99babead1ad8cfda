/*
 * Checks how a simulated analyzer unit is opened and made ready: firmware load, FPGA load and
 * driver version check. A test plugs a unit into the lab that serves as device driver, opens a
 * device on it, runs one step and compares the vendor requests the unit recorded or the state it
 * reached. Both loads leave out the transfer when the unit already holds the right image. Failures
 * are planted by request number and occurrence, which separates the errors that end a load from
 * those it passes over.
 */
#include "hw/meridian/MeridianB6Loading.h"
#include "firmware/FirmwareImages.h"
#include "hw/common/CPnpException.h"
#include "hw/common/DriverVersion.h"
#include "hw/meridian/FirmwareMemoryImage.h"
#include "hw/meridian/MeridianDeviceB6.h"
#include "sim/DeviceLab.h"
#include "sim/DriverRequest.h"
#include "sim/MeridianB6Unit.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

class MeridianB6LoadingTest : public ::testing::Test {
protected:
    void SetUp() override { lab_->Install(); }
    void TearDown() override { platform::SetDeviceDriver(nullptr); }

    std::shared_ptr<sim::MeridianB6Unit> Plug(bool firmwareRunning, sim::FpgaPreload fpga) {
        auto unit = std::static_pointer_cast<sim::MeridianB6Unit>(lab_->Plug(
            {.family = sim::Family::MeridianB6, .firmwareRunning = firmwareRunning, .fpga = fpga}));
        // EXPECT, since ASSERT works only in functions that return void. The request list is
        // cleared after opening, so a test sees just the requests of its own steps.
        EXPECT_EQ(device_.Open(unit->DevicePath()), 0);
        unit->ClearRequests();
        return unit;
    }

    // The vendor requests the unit received, as (request, value) in order.
    static std::vector<std::pair<int, int>> Vendor(const sim::SimUnit& unit) {
        std::vector<std::pair<int, int>> sent;
        for (const auto& r : unit.Requests()) {
            if (r.ioControlCode == sim::IoctlControlTransfer) {
                sent.emplace_back(r.setup.request, r.setup.value);
            }
        }
        return sent;
    }

    std::shared_ptr<sim::DeviceLab> lab_ = std::make_shared<sim::DeviceLab>();
    MeridianDeviceB6 device_;
};

TEST_F(MeridianB6LoadingTest, OpenCloseAndPresence) {
    const auto unit = Plug(true, sim::FpgaPreload::Standard);
    EXPECT_TRUE(device_.IsOpen());
    EXPECT_TRUE(device_.DataIn().IsOpen());
    EXPECT_TRUE(device_.DataOut().IsOpen());
    EXPECT_TRUE(device_.IsPresent());
    device_.Close();
    EXPECT_FALSE(device_.IsOpen());
    EXPECT_FALSE(device_.DataOut().IsOpen());
    // Presence follows the unit and not the handle: a closed device is still found until its unit
    // is unplugged.
    EXPECT_TRUE(device_.IsPresent());
    lab_->Unplug(unit->DevicePath());
    EXPECT_FALSE(device_.IsPresent());

    // A missing unit, and a unit without "DATAOUT" (a family-B one), fail with 0x80070032.
    MeridianDeviceB6 other;
    EXPECT_EQ(static_cast<std::uint32_t>(other.Open(unit->DevicePath())), 0x80070032u);
    const auto b2 = lab_->Plug({.family = sim::Family::MeridianB2});
    EXPECT_EQ(static_cast<std::uint32_t>(other.Open(b2->DevicePath())), 0x80070032u);
    const auto noPipe = lab_->Plug({.family = sim::Family::MeridianB6, .dataInEndpoint = false});
    EXPECT_EQ(static_cast<std::uint32_t>(other.Open(noPipe->DevicePath())), 0x80070032u);
    // A failed Open must leave neither the device nor its input pipe open.
    EXPECT_FALSE(other.IsOpen());
    EXPECT_FALSE(other.DataIn().IsOpen());
}

TEST_F(MeridianB6LoadingTest, OwnershipOptionsAndCaptureReachTheUnit) {
    const auto unit = Plug(true, sim::FpgaPreload::Standard);
    EXPECT_EQ(device_.ReadOwnershipToken(), 0);
    device_.WriteOwnershipToken(0x1234);
    EXPECT_EQ(unit->OwnershipToken(), 0x1234);
    // Changed at the unit itself, as another program would do it: the next read has to ask the
    // unit and not repeat the value last written.
    unit->SetOwnershipToken(0x4321);
    EXPECT_EQ(device_.ReadOwnershipToken(), 0x4321);

    device_.BeginAcquisition();
    device_.WriteRecordingOptions(3);
    EXPECT_EQ(unit->RecordingOptions(), std::vector<std::uint16_t>{3});
    // The unit captures once these three commands have arrived in this order; command 8 ends the
    // capture.
    for (std::uint16_t command : {1, 16, 4}) {
        device_.SendCaptureCommand(command);
    }
    EXPECT_TRUE(unit->Capturing());
    device_.SendCaptureCommand(8);
    EXPECT_FALSE(unit->Capturing());
    // The usage is counted in steps of 8 bytes, so 4096 buffered bytes read as 512.
    EXPECT_EQ(device_.ReadBufferUsage(), unit->BufferedBytes() / 8);
    EXPECT_TRUE(device_.IsHighSpeedLink());
}

TEST_F(MeridianB6LoadingTest, ReopeningReadsTheStringsAgain) {
    const auto first = Plug(true, sim::FpgaPreload::Standard);
    const auto second = lab_->Plug({.family = sim::Family::MeridianB6, .serial = L"B6-2"});
    // Read before the second Open, so that a string kept from the first unit would show up below.
    // Open is called again without a Close.
    EXPECT_EQ(device_.GetSerialNumber(), L"");
    ASSERT_EQ(device_.Open(second->DevicePath()), 0);
    EXPECT_EQ(device_.GetSerialNumber(), L"B6-2");
    EXPECT_EQ(device_.GetProductName(), L"USB Meridian B6");
}

TEST_F(MeridianB6LoadingTest, FirmwareWithMatchingCrcIsNotLoaded) {
    const auto unit = Plug(true, sim::FpgaPreload::Standard);
    // The result is 1 when the stored CRC matches and nothing is written, 0 after a load, and a
    // negative HRESULT on failure.
    EXPECT_EQ(LoadMeridianB6Firmware(device_), 1);
    for (const auto& [request, value] : Vendor(*unit)) {
        EXPECT_NE(request, 160);
    }
}

TEST_F(MeridianB6LoadingTest, FirmwareLoadWalksTheLoadedRunsAndStoresTheCrc) {
    const auto unit = Plug(false, sim::FpgaPreload::None);
    EXPECT_EQ(LoadMeridianB6Firmware(device_), 0);
    EXPECT_TRUE(unit->FirmwareRunning());

    const FirmwareMemoryImage image(firmware::MeridianB6Firmware());
    ASSERT_EQ(image.Crc32(), sim::MeridianB6Unit::FirmwareImageCrc());
    std::vector<sim::RecordedRequest> loader;
    for (const auto& r : unit->Requests()) {
        if (r.ioControlCode == sim::IoctlControlTransfer && r.setup.request == 160) {
            loader.push_back(r);
        }
    }
    // Hold, at least one run and release. The check is fatal because front() and back() need a
    // filled list.
    ASSERT_GE(loader.size(), 3u);
    // Writing 1 to 0xE600 holds the processor while its memory is replaced and writing 0 lets it
    // run, so these must enclose all the other writes.
    EXPECT_EQ(loader.front().setup.value, 0xE600);
    EXPECT_EQ(loader.front().data, std::vector<std::uint8_t>{1});
    EXPECT_EQ(loader.back().setup.value, 0xE600);
    EXPECT_EQ(loader.back().data, std::vector<std::uint8_t>{0});
    // The runs between hold and release write every loaded byte once, none longer than 4096.
    std::size_t written = 0;
    for (std::size_t i = 1; i + 1 < loader.size(); ++i) {
        EXPECT_LE(loader[i].data.size(), 4096u);
        for (std::size_t k = 0; k < loader[i].data.size(); ++k) {
            // The mask is 1 where the image has a byte, so no run may reach into a gap, and the
            // sum of the mask is the number of bytes to write.
            EXPECT_EQ(image.Mask()[loader[i].setup.value + k], 1);
        }
        written += loader[i].data.size();
    }
    std::size_t loaded = 0;
    for (auto b : image.Mask()) {
        loaded += b;
    }
    EXPECT_EQ(written, loaded);

    const auto requests = Vendor(*unit);
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front().first, 160) << "no CRC is read from a unit without firmware";
    // The CRC is stored last, after the release. The value field has 16 bits and takes the low
    // half: 0x12345678 would appear as 0x5678.
    EXPECT_EQ(requests.back(), std::make_pair(193, static_cast<int>(image.Crc32() & 0xFFFF)));

    unit->ClearRequests();
    EXPECT_EQ(LoadMeridianB6Firmware(device_), 1) << "the stored CRC now matches";
}

TEST_F(MeridianB6LoadingTest, FirmwareWriteFailureFailsTheLoad) {
    const auto unit = Plug(false, sim::FpgaPreload::None);
    // Occurrence 1 is the hold, so this hits the first run. Error 31 is 0x1F and comes back as
    // 0x8007001F.
    unit->FailRequest(160, 2, 31, 0);
    EXPECT_EQ(static_cast<std::uint32_t>(LoadMeridianB6Firmware(device_)), 0x8007001Fu);
    EXPECT_FALSE(unit->FirmwareRunning());
}

TEST_F(MeridianB6LoadingTest, FailuresAfterTheWritesAreIgnoredAndTheCrcIsStillStored) {
    const FirmwareMemoryImage image(firmware::MeridianB6Firmware());
    unsigned runs = 0;
    // NextRun gives length 0 when no loaded byte is left. The count places the release: with 3
    // runs the hold is request 1, the runs are 2 to 4 and the release is 5.
    for (auto run = image.NextRun(0); run.length != 0;
         run = image.NextRun(run.start + run.length)) {
        ++runs;
    }
    struct Case {
        const char* name;
        std::uint8_t request;
        unsigned occurrence;
    };
    // The release is the request 160 after the hold and the runs.
    for (const Case c : {Case{"release", 160, runs + 2}, Case{"CRC store", 193, 1}}) {
        // Each case gets a new unit, so no stored CRC or planted failure carries over from the one
        // before.
        MeridianDeviceB6 device;
        const auto unit = lab_->Plug({.family = sim::Family::MeridianB6, .firmwareRunning = false});
        ASSERT_EQ(device.Open(unit->DevicePath()), 0);
        unit->ClearRequests();
        unit->FailRequest(c.request, c.occurrence, 31, 0);
        EXPECT_EQ(LoadMeridianB6Firmware(device, image), 0) << c.name;

        const auto requests = Vendor(*unit);
        ASSERT_GE(requests.size(), 2u) << c.name;
        // A request made to fail is still recorded, so both cases end with the same pair: release,
        // then CRC store.
        EXPECT_EQ(requests[requests.size() - 2], std::make_pair(160, 0xE600)) << c.name;
        EXPECT_EQ(requests.back(), std::make_pair(193, static_cast<int>(image.Crc32() & 0xFFFF)))
            << c.name;
    }
}

TEST_F(MeridianB6LoadingTest, FpgaStepLoadsAfterThe208Sequence) {
    const auto unit = Plug(true, sim::FpgaPreload::None);
    RunMeridianB6FpgaStep(device_);
    EXPECT_EQ(unit->FpgaTag(), MeridianB6FpgaTag);

    const auto requests = Vendor(*unit);
    // In order: 242, two of 208, 242, 240, 160 of 241 for the image, 242 and 1, together 167.
    ASSERT_EQ(requests.size(), 1u + 2u + 1u + 1u + 160u + 1u + 1u);
    const std::vector<std::pair<int, int>> head = {
        {242, 0},
        {208, 0},
        {208, 1},
        {242, 0},
        {240, static_cast<int>(MeridianB6FpgaTag & 0xFFFF)}};
    EXPECT_EQ(std::vector(requests.begin(), requests.begin() + 5), head);
    EXPECT_EQ(requests[5].first, 241);
    EXPECT_EQ(requests[requests.size() - 2], std::make_pair(242, 0));
    EXPECT_EQ(requests.back(), std::make_pair(1, 0));

    unit->ClearRequests();
    RunMeridianB6FpgaStep(device_);
    // With the tag already in place, the answer to the first 242 is enough to skip the load;
    // request 1 is sent all the same.
    const std::vector<std::pair<int, int>> held = {{242, 0}, {1, 0}};
    EXPECT_EQ(Vendor(*unit), held) << "an FPGA holding the image is left alone";
}

TEST_F(MeridianB6LoadingTest, FpgaFailures) {
    const auto unit = Plug(true, sim::FpgaPreload::None);
    // Without the 208 sequence the unit refuses the image.
    const auto image = firmware::MeridianB6Fpga();
    EXPECT_LT(LoadMeridianB6Fpga(device_, image.data(), image.size()), 0);

    // Breaks the image transfer partway. The load function reports failure as a negative result,
    // and the step turns that into a runtime_error with a fixed text.
    unit->FailRequest(241, 10, 31, 0);
    try {
        RunMeridianB6FpgaStep(device_);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Failed to program Field Programmable Gate Array.");
    }

    // A device error outside the load itself leaves as CPnpException.
    unit->FailRequest(242, 1, 31, 0);
    EXPECT_THROW(RunMeridianB6FpgaStep(device_), CPnpException);
}

TEST_F(MeridianB6LoadingTest, DriverCheckAcceptsOnlyTheExactVersion) {
    const auto unit = Plug(true, sim::FpgaPreload::Standard);
    EXPECT_NO_THROW(CheckDriverVersion(device_, MeridianDeviceB6::ExpectedDriverVersion,
                                       MeridianDeviceB6::DriverName));
    // The check is for equality: a differing version throws runtime_error, while the expected one
    // passes without a result.
    unit->SetDriverVersion(0x0640000100020006ull);
    EXPECT_THROW(CheckDriverVersion(device_, MeridianDeviceB6::ExpectedDriverVersion,
                                    MeridianDeviceB6::DriverName),
                 std::runtime_error);
}

} // namespace
