/*
 * Checks how firmware and FPGA images reach a Kestrel A1, using a simulated unit that records the
 * requests sent to it. Plug connects a unit in a chosen state and opens the device on it, a
 * loading function runs, and Sent then filters the unit's record by request number and direction.
 * Request 0xA0 carries the firmware, 0xF0 begins and checks the FPGA configuration, and 0xF1
 * carries its chunks. The simulated driver is set through a platform-wide hook, so SetUp installs
 * it and TearDown has to take it away again.
 */
#include "hw/kestrel/KestrelA1Loading.h"
#include "firmware/FirmwareImages.h"
#include "hw/common/LoadFirmware.h"
#include "hw/kestrel/KestrelDeviceA1.h"
#include "sim/DeviceLab.h"
#include "sim/DriverRequest.h"
#include "sim/KestrelA1Unit.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

class KestrelA1LoadingTest : public ::testing::Test {
protected:
    void SetUp() override { lab_->Install(); }
    void TearDown() override { platform::SetDeviceDriver(nullptr); }

    // Plugs a unit, opens the device object on it and forgets the requests of the open.
    std::shared_ptr<sim::KestrelA1Unit> Plug(bool firmwareRunning,
                                             sim::FpgaPreload fpga = sim::FpgaPreload::Standard) {
        auto unit = std::static_pointer_cast<sim::KestrelA1Unit>(lab_->Plug(
            {.family = sim::Family::KestrelA1, .firmwareRunning = firmwareRunning, .fpga = fpga}));
        EXPECT_EQ(device_.Open(unit->DevicePath()), 0);
        unit->ClearRequests();
        return unit;
    }

    // The control transfers of one vendor request number, OUT or IN.
    static std::vector<sim::RecordedRequest> Sent(const sim::SimUnit& unit, std::uint8_t request,
                                                  bool in = false) {
        std::vector<sim::RecordedRequest> sent;
        for (const auto& r : unit.Requests()) {
            // The direction matters because 0xF0 serves twice: OUT begins the configuration, IN
            // reads back its result.
            if (r.ioControlCode == sim::IoctlControlTransfer && r.setup.request == request &&
                r.setup.IsIn() == in) {
                sent.push_back(r);
            }
        }
        return sent;
    }

    // An empty string stands for a load that did not throw. An exception not derived from
    // std::runtime_error passes through and fails the test.
    static std::string LoadingError(KestrelDeviceA1& device) {
        try {
            LoadKestrelA1Images(device);
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "";
    }

    std::shared_ptr<sim::DeviceLab> lab_ = std::make_shared<sim::DeviceLab>();
    KestrelDeviceA1 device_;
};

TEST_F(KestrelA1LoadingTest, RunningFirmwareGetsNeitherFirmwareNorFpga) {
    const auto unit = Plug(true);
    // A result of 1 means the firmware was already running and nothing had to be sent; 0 means
    // this call loaded it.
    EXPECT_EQ(LoadKestrelA1Firmware(device_), 1);
    EXPECT_EQ(LoadingError(device_), "");
    EXPECT_TRUE(Sent(*unit, 0xA0).empty());
    EXPECT_TRUE(Sent(*unit, 0xF0).empty());
    EXPECT_TRUE(Sent(*unit, 0xF1).empty());
}

TEST_F(KestrelA1LoadingTest, FirmwareNeededLoadsFirmwareThenFpga) {
    const auto unit = Plug(false, sim::FpgaPreload::None);
    EXPECT_EQ(LoadingError(device_), "");
    EXPECT_TRUE(unit->FirmwareRunning());
    EXPECT_TRUE(unit->FpgaConfigured());

    const auto loader = Sent(*unit, 0xA0);
    ASSERT_EQ(loader.size(), 81u); // hold, 79 records, release
    EXPECT_EQ(loader.front().setup.value, CpuControlRegister);
    EXPECT_EQ(loader.front().data, std::vector<std::uint8_t>{0x01});
    EXPECT_EQ(loader.back().setup.value, CpuControlRegister);
    EXPECT_EQ(loader.back().data, std::vector<std::uint8_t>{0x00});
    // Index 0 is the hold, so the first record of the image has to be at index 1.
    EXPECT_EQ(loader[1].setup.value, firmware::KestrelA1Firmware()[0].Address());

    EXPECT_EQ(Sent(*unit, 0xF0).size(), 1u);
    const auto chunks = Sent(*unit, 0xF1);
    // If the middle chunks are as full as the first, the image has 17 * 4096 + 268 = 69900 bytes.
    ASSERT_EQ(chunks.size(), 18u);
    EXPECT_EQ(chunks.front().data.size(), 4096u);
    EXPECT_EQ(chunks.back().data.size(), 268u);
    EXPECT_EQ(Sent(*unit, 0xF0, true).size(), 1u) << "the configuration check";

    // Loaded once, the unit runs the firmware: the next start sends nothing.
    unit->ClearRequests();
    EXPECT_EQ(LoadKestrelA1Firmware(device_), 1);
    EXPECT_TRUE(Sent(*unit, 0xA0).empty());
}

TEST_F(KestrelA1LoadingTest, ShortIdentificationAnswerCountsMissingBytesAsZero) {
    struct Case {
        std::uint32_t answered;
        std::int32_t result;
        std::size_t loaderRequests;
    };
    // The identification word sits in bytes 4-5 of the answer to 0xC2.
    for (const Case c : {Case{5, 0, 81}, Case{6, 1, 0}}) {
        // Each case needs its own device and unit, since the first case loads firmware and would
        // change the starting state of the second.
        KestrelDeviceA1 device;
        const auto unit = lab_->Plug({.family = sim::Family::KestrelA1});
        ASSERT_EQ(device.Open(unit->DevicePath()), 0);
        unit->ClearRequests();
        // With 5 bytes the second half of the word is missing, counts as zero and no longer
        // matches, so all 81 loader requests go out although the unit already runs its firmware.
        // With 6 bytes the word is complete and nothing is sent.
        unit->ShortenAnswer(0xC2, 1, c.answered);
        EXPECT_EQ(LoadKestrelA1Firmware(device), c.result) << c.answered << " bytes";
        EXPECT_EQ(Sent(*unit, 0xA0).size(), c.loaderRequests) << c.answered << " bytes";
    }
}

TEST_F(KestrelA1LoadingTest, RecordFailingHalfwayLeavesCpuHeldAndFailsFirmware) {
    const auto unit = Plug(false);
    unit->FailRequest(0xA0, 41, 31, 0xC0000004u); // hold + 39 records, then the 40th fails
    EXPECT_EQ(LoadKestrelA1Firmware(device_), FirmwareNotIdentified);
    const auto loader = Sent(*unit, 0xA0);
    // The failing request is recorded too: 1 hold + 39 good records + 1 failed record = 41.
    EXPECT_EQ(loader.size(), 41u) << "no record after the failing one, no release";
    EXPECT_FALSE(unit->FirmwareRunning());

    // The occurrence is counted from this call on: request 1 is the hold, request 2 the first
    // record.
    unit->FailRequest(0xA0, 2, 31, 0);
    EXPECT_EQ(LoadingError(device_), "Failed to program Firmware.");
    EXPECT_TRUE(Sent(*unit, 0xF1).empty());
}

TEST_F(KestrelA1LoadingTest, FpgaThatDoesNotReportConfiguredFails) {
    const auto unit = Plug(true, sim::FpgaPreload::None);
    // A damaged bitstream leaves the FPGA unconfigured; its check answers 0.
    std::vector<std::uint8_t> damaged(firmware::KestrelA1Fpga().begin(),
                                      firmware::KestrelA1Fpga().end());
    // Flipping all eight bits makes the byte differ from the image whatever it held.
    damaged[1000] ^= 0xFF;
    EXPECT_EQ(LoadFpga(device_, damaged.data(), damaged.size()), FpgaNotConfigured);
    EXPECT_FALSE(unit->FpgaConfigured());

    // The same unit then takes the intact image, so a failed configuration must not block a second
    // attempt.
    const auto fpga = firmware::KestrelA1Fpga();
    EXPECT_EQ(LoadFpga(device_, fpga.data(), fpga.size()), 0);
    EXPECT_TRUE(unit->FpgaConfigured());
}

TEST_F(KestrelA1LoadingTest, FpgaFailuresAfterFirmwareLoadGiveTheFpgaMessage) {
    struct Case {
        const char* name;
        std::uint8_t request;
        unsigned occurrence;
    };
    // The begin request (the first 0xF0), a chunk, and the check (the second 0xF0).
    for (const Case c : {Case{"begin", 0xF0, 1}, Case{"chunk", 0xF1, 5}, Case{"check", 0xF0, 2}}) {
        KestrelDeviceA1 device;
        const auto unit = lab_->Plug({.family = sim::Family::KestrelA1, .firmwareRunning = false});
        ASSERT_EQ(device.Open(unit->DevicePath()), 0);
        // Occurrences of 0xF0 are counted over both directions, which is why the check is the
        // second one. The firmware load before it succeeds, so each of these faults has to give
        // the FPGA message.
        unit->FailRequest(c.request, c.occurrence, 31, 0);
        EXPECT_EQ(LoadingError(device), "Failed to program Field Programmable Gate Array.")
            << c.name;
    }
}

} // namespace
