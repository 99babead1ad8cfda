/*
 * Drives a DeviceChannel against a simulated unit and checks both sides of it: what the caller
 * gets back and what reached the driver. The fixture installs the lab as device driver, plugs a
 * unit and opens the control name, then empties the unit's request log, so that a test can compare
 * the log with its own calls. Failures are armed on the unit before the call that should meet
 * them. Tests about open modes put an OpenRecordingDriver in front of the lab, which still does
 * the work. The order matters there, because the recorder sees only opens made after it is
 * installed.
 */
#include "hw/common/DeviceChannel.h"
#include "OpenRecordingDriver.h"
#include "hw/common/CPnpException.h"
#include "platform/DeviceFile.h"
#include "sim/DeviceLab.h"
#include "sim/DriverRequest.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// One family-A unit with its firmware running, and a channel on its control name.
class DeviceChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        lab_->Install();
        unit_ = lab_->Plug({.family = sim::Family::KestrelA1, .serial = L"A1-0001"});
        ASSERT_TRUE(channel_.Open(unit_->DevicePath(), L"STDUSB"));
        // Opening must not count: the tests below assert exact numbers of transfers, and one
        // asserts an empty log.
        unit_->ClearRequests();
    }
    // The driver is set process-wide, so it is taken out here and the next test starts without
    // this lab.
    void TearDown() override { platform::SetDeviceDriver(nullptr); }

    // The control transfers the unit received since SetUp.
    std::vector<sim::RecordedRequest> Transfers() const {
        std::vector<sim::RecordedRequest> transfers;
        // The log also holds other I/O controls, such as a pipe reset, so only control transfers
        // are picked out for the counts.
        for (const auto& request : unit_->Requests()) {
            if (request.ioControlCode == sim::IoctlControlTransfer) {
                transfers.push_back(request);
            }
        }
        return transfers;
    }

    std::shared_ptr<sim::DeviceLab> lab_ = std::make_shared<sim::DeviceLab>();
    std::shared_ptr<sim::SimUnit> unit_;
    DeviceChannel channel_;
};

// A path or endpoint that cannot be opened is an ordinary false, not an exception, and leaves the
// handle invalid. The same object can then be opened on an endpoint that exists, which shows that
// a failed attempt leaves nothing behind that blocks the next one.
TEST_F(DeviceChannelTest, OpenReportsMissingEndpointAsFalse) {
    DeviceChannel channel;
    EXPECT_FALSE(channel.Open(unit_->DevicePath(), L"NOSUCH"));
    EXPECT_FALSE(channel.IsOpen());
    EXPECT_EQ(channel.GetHandle(), platform::InvalidHandle);
    EXPECT_FALSE(channel.Open(L"\\\\?\\usb#nothing-here", L"STDUSB"));

    EXPECT_TRUE(channel.Open(unit_->DevicePath(), L"DATAIN"));
    EXPECT_TRUE(channel.IsOpen());
    channel.Close();
    EXPECT_FALSE(channel.IsOpen());
}

// The length field of a USB setup packet has 16 bits. 65535 is the largest value it holds, while
// 65536 would wrap to 0, so the channel has to refuse that length before anything is sent.
TEST_F(DeviceChannelTest, ControlTransferOf65535BytesIsSentAndOf65536IsRefused) {
    // The controller's loader takes a write of the whole 64 KiB memory less one byte.
    std::vector<std::uint8_t> data(65536, 0x5A);
    channel_.ControlOut(0xA0, 0x0000, 0, data.data(), 65535);
    ASSERT_EQ(Transfers().size(), 1u);
    EXPECT_EQ(Transfers()[0].setup.length, 65535);
    EXPECT_EQ(Transfers()[0].data.size(), 65535u);

    struct Case {
        const char* name;
        bool in;
    };
    // The buffer really is 65536 bytes long, so the length alone causes the refusal. Error 87 is
    // the Windows code for an invalid parameter, and the USB status stays 0 because no transfer
    // took place.
    for (const Case c : {Case{"out", false}, Case{"in", true}}) {
        try {
            if (c.in) {
                channel_.ControlIn(0xC2, 0, 0, data.data(), 65536);
            } else {
                channel_.ControlOut(0xA0, 0, 0, data.data(), 65536);
            }
            ADD_FAILURE() << c.name << ": no exception";
        } catch (const CPnpException& e) {
            EXPECT_EQ(e.GetErrorCode(), 87) << c.name;
            EXPECT_EQ(e.GetUsbStatus(), 0u) << c.name;
        }
    }
    EXPECT_EQ(Transfers().size(), 1u) << "a refused transfer reached the driver";
}

TEST_F(DeviceChannelTest, SetupRecordCarriesRequestTypeValueIndexAndLength) {
    std::uint8_t buffer[16] = {};
    const std::uint8_t payload[3] = {1, 2, 3};
    channel_.ControlOut(0xA0, 0x1234, 0, payload, sizeof payload);
    channel_.ControlOut(0xA0, 0x2000, 0, payload, 1, 0x40);
    channel_.ControlIn(0xC1, 0x0102, 0x0304, buffer, sizeof buffer);
    channel_.ControlIn(0xC1, 0, 0, buffer, 2, 0x40); // bit 7 added for IN

    const auto transfers = Transfers();
    ASSERT_EQ(transfers.size(), 4u);
    struct Expected {
        std::uint8_t type;
        std::uint8_t request;
        std::uint16_t value;
        std::uint16_t index;
        std::uint16_t length;
    };
    // Without a last argument the type is 0x41, a vendor request to the interface; passing 0x40
    // addresses the device instead. ControlIn sets the direction bit on top: 0x41 becomes 0xC1 and
    // 0x40 becomes 0xC0.
    const Expected expected[] = {{0x41, 0xA0, 0x1234, 0, 3},
                                 {0x40, 0xA0, 0x2000, 0, 1},
                                 {0xC1, 0xC1, 0x0102, 0x0304, 16},
                                 {0xC0, 0xC1, 0, 0, 2}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(transfers[i].setup.requestType, expected[i].type) << i;
        EXPECT_EQ(transfers[i].setup.request, expected[i].request) << i;
        EXPECT_EQ(transfers[i].setup.value, expected[i].value) << i;
        EXPECT_EQ(transfers[i].setup.index, expected[i].index) << i;
        EXPECT_EQ(transfers[i].setup.length, expected[i].length) << i;
    }
    EXPECT_EQ(transfers[0].data, (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST_F(DeviceChannelTest, InTransferReportsTheBytesReceived) {
    std::uint8_t buffer[16] = {};
    // The firmware version answer is two bytes long, whatever the buffer.
    EXPECT_EQ(channel_.ControlIn(0xC1, 0, 0, buffer, sizeof buffer), 2u);
    // The answer arrives low byte first: 3 + (1 << 8) = 259. The return value of 2, not the buffer
    // size of 16, tells the caller how many bytes are valid.
    EXPECT_EQ(buffer[0] | (buffer[1] << 8), 259);
}

TEST_F(DeviceChannelTest, FailureOfPresentUnitCarriesErrorAndUsbStatus) {
    struct Case {
        platform::ErrorCode error;
        std::uint32_t usbStatus;
    };
    // The unit stays plugged in, so the original error must come through unchanged. Error 2 is
    // included because a missing path reports it too, yet here it still comes with its USB status.
    // The last case shows an error whose USB status is 0.
    for (const Case c : {Case{31, 0xC0000004u}, Case{2, 0xC0000011u}, Case{121, 0}}) {
        unit_->FailRequest(0xC1, 1, c.error, c.usbStatus);
        std::uint8_t buffer[2];
        try {
            channel_.ControlIn(0xC1, 0, 0, buffer, sizeof buffer);
            ADD_FAILURE() << "error " << c.error << ": no exception";
        } catch (const CPnpException& e) {
            EXPECT_EQ(e.GetErrorCode(), static_cast<std::int32_t>(c.error));
            EXPECT_EQ(e.GetUsbStatus(), c.usbStatus) << "error " << c.error;
        }
    }
}

TEST_F(DeviceChannelTest, StalledRequestReportsTheDriversUsbStatus) {
    try {
        channel_.ControlOut(0x77, 0, 0, nullptr, 0); // no such vendor request: stall
        FAIL() << "no exception";
    } catch (const CPnpException& e) {
        EXPECT_EQ(e.GetErrorCode(), 31);
        EXPECT_EQ(e.GetUsbStatus(), sim::UsbStatusStall);
    }
    // The status can still be read after the exception has carried it, so building the exception
    // does not use it up.
    EXPECT_EQ(channel_.GetUsbStatus(), sim::UsbStatusStall);
    // With the status query itself failing, GetUsbStatus returns 0 instead of throwing. Code that
    // reports a failed transfer can therefore ask for the status without a second error hiding the
    // first.
    unit_->FailIoControl(sim::IoctlGetUsbStatus, 1, 31, 0);
    EXPECT_EQ(channel_.GetUsbStatus(), 0u) << "an unreadable status reads as 0";
}

TEST_F(DeviceChannelTest, UnitGoneAwayIsReportedWithTheErrorOfReopeningItsPath) {
    const std::wstring path = unit_->DevicePath();
    lab_->Unplug(path);
    platform::Handle probe = platform::InvalidHandle;
    // The expected error is taken from the platform by opening the bare device path, with the same
    // access and sharing that the channel's presence probe uses, rather than written down as a
    // number.
    const platform::ErrorCode reopen =
        platform::OpenDeviceFile(path, platform::AccessRead | platform::AccessWrite,
                                 platform::ShareRead | platform::ShareWrite, 0, probe);
    // If the path could still be opened, the comparison below would be against success and prove
    // nothing.
    ASSERT_NE(reopen, platform::ErrorSuccess);

    std::uint8_t buffer[2];
    try {
        channel_.ControlIn(0xC1, 0, 0, buffer, sizeof buffer);
        FAIL() << "no exception";
    } catch (const CPnpException& e) {
        EXPECT_EQ(e.GetErrorCode(), static_cast<std::int32_t>(reopen));
        EXPECT_EQ(e.GetUsbStatus(), 0u);
    }
    EXPECT_THROW(channel_.GetDriverVersion(), CPnpException);
}

TEST_F(DeviceChannelTest, PresenceProbeOpensTheDevicePathExceptForError2) {
    const auto driver = std::make_shared<OpenRecordingDriver>(lab_);
    platform::SetDeviceDriver(driver);
    struct Case {
        platform::ErrorCode error;
        std::uint32_t usbStatus;
        std::size_t probes;
    };
    // Error 31 leads to one open of the bare device path, which tells a failed request from a
    // vanished unit; as that open succeeds, the original error is kept. Error 2 is passed on
    // without such an open.
    for (const Case c : {Case{2, 0xC0000011u, 0}, Case{31, 0xC0000004u, 1}}) {
        // Opens of the previous case are dropped, so the probe count belongs to this case alone.
        driver->Clear();
        unit_->FailRequest(0xC1, 1, c.error, c.usbStatus);
        std::uint8_t buffer[2];
        try {
            channel_.ControlIn(0xC1, 0, 0, buffer, sizeof buffer);
            ADD_FAILURE() << "error " << c.error << ": no exception";
        } catch (const CPnpException& e) {
            EXPECT_EQ(e.GetErrorCode(), static_cast<std::int32_t>(c.error));
            EXPECT_EQ(e.GetUsbStatus(), c.usbStatus) << "error " << c.error;
        }
        const auto probes = driver->OpensOf(unit_->DevicePath());
        ASSERT_EQ(probes.size(), c.probes) << "error " << c.error;
        for (const auto& probe : probes) {
            EXPECT_EQ(probe.access, platform::AccessRead | platform::AccessWrite);
            EXPECT_EQ(probe.share, platform::ShareRead | platform::ShareWrite);
        }
    }
}

TEST_F(DeviceChannelTest, EndpointIsOpenedUnsharedForOverlappedIo) {
    const auto driver = std::make_shared<OpenRecordingDriver>(lab_);
    platform::SetDeviceDriver(driver);
    // A new channel is needed, since channel_ was opened in SetUp before the recorder was in
    // place. The single open expected below also shows that Open does not try the bare device path
    // first.
    DeviceChannel pipe;
    ASSERT_TRUE(pipe.Open(unit_->DevicePath(), L"DATAIN"));
    const auto opens = driver->Opens();
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].path, unit_->DevicePath() + L"\\DATAIN");
    EXPECT_EQ(opens[0].access, platform::AccessRead | platform::AccessWrite);
    EXPECT_EQ(opens[0].share, 0u);
    EXPECT_EQ(opens[0].flags, platform::FlagOverlapped);
}

TEST_F(DeviceChannelTest, ClosedChannelRefusesCancelAndResetWithError2) {
    channel_.Close();
    // Both operations have the same signature, so one loop covers them through member pointers.
    // The empty log after it shows that they are refused before a request reaches the unit.
    for (auto operation : {&DeviceChannel::CancelPending, &DeviceChannel::ResetPipe}) {
        try {
            (channel_.*operation)();
            ADD_FAILURE() << "no exception";
        } catch (const CPnpException& e) {
            EXPECT_EQ(e.GetErrorCode(), 2);
            EXPECT_EQ(e.GetUsbStatus(), 0u);
        }
    }
    EXPECT_TRUE(unit_->Requests().empty());
}

TEST_F(DeviceChannelTest, DriverVersionAndPipeReset) {
    // The upper 32 bits are 0x07D00000 and the lower 0x0001000A, the pair that DriverVersionTest
    // formats as 1.10.2000.0.
    unit_->SetDriverVersion(0x07D000000001000Aull);
    EXPECT_EQ(channel_.GetDriverVersion(), 0x07D000000001000Aull);
    unit_->FailIoControl(sim::IoctlGetDriverVersion, 1, 31, 0);
    // Unlike an unreadable USB status, an unreadable driver version is an exception.
    EXPECT_THROW(channel_.GetDriverVersion(), CPnpException);

    DeviceChannel pipe;
    ASSERT_TRUE(pipe.Open(unit_->DevicePath(), L"DATAIN"));
    // The version queries above are in the same unit's log and would spoil the count below.
    unit_->ClearRequests();
    pipe.ResetPipe();
    pipe.CancelPending();
    // Two calls but one logged request: CancelPending does not show up as an I/O control, so the
    // reset is the only entry.
    ASSERT_EQ(unit_->Requests().size(), 1u);
    EXPECT_EQ(unit_->Requests()[0].ioControlCode, sim::IoctlResetPipe);
}

} // namespace
