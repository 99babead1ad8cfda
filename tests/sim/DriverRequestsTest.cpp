// The six driver requests and their buffer layouts, as host code sends them.

#include "sim/MeridianB2Unit.h"
#include "tests/sim/UnitFixture.h"

#include <numeric>

namespace {

using sim::Family;
using simtest::HostLink;

// Sends driver requests to a unit's STDUSB endpoint and checks the exact bytes, the error code and
// the USB status that come back. Ioctl is used where the raw buffer layout matters, In and Out for
// vendor requests. Each test plugs its own units, so nothing carries over between them. Some tests
// also work from the unit's side: they arm a failure before sending, or read the record of
// received requests afterwards.
class DriverRequestsTest : public simtest::UnitFixture {};

TEST_F(DriverRequestsTest, DeviceDescriptorIsTheStandard18Bytes) {
    const auto unit = Plug({.family = Family::MeridianB2, .serial = L"B2-0001"});
    HostLink link(unit->DevicePath() + L"\\STDUSB");
    const auto answer = link.Ioctl(sim::IoctlGetDeviceDescriptor, {}, 18);
    ASSERT_EQ(answer.error, 0u);
    ASSERT_EQ(answer.data.size(), 18u);
    EXPECT_EQ(answer.data[0], 18);
    EXPECT_EQ(answer.data[1], 1); // device descriptor type
    // Two-byte fields are stored low byte first: the product 0xB200 arrives as 0x00 in byte 10 and
    // 0xB2 in byte 11.
    EXPECT_EQ(answer.data[8] | (answer.data[9] << 8), sim::kVendorId);
    EXPECT_EQ(answer.data[10] | (answer.data[11] << 8), 0xB200);
    // Bytes 14 to 16 hold string indexes and not text, so each one is looked up in a second
    // request, here in language 1033, which is 0x0409.
    EXPECT_EQ(link.String(answer.data[14], 1033), L"Quillon");
    EXPECT_EQ(link.String(answer.data[15], 1033), L"USB Meridian B2");
    EXPECT_EQ(link.String(answer.data[16], 1033), L"B2-0001");
}

TEST_F(DriverRequestsTest, UnitWithoutSerialHasSerialIndexZero) {
    const auto unit = Plug({.family = Family::KestrelA1});
    HostLink link(unit->DevicePath() + L"\\STDUSB");
    const auto answer = link.Ioctl(sim::IoctlGetDeviceDescriptor, {}, 18);
    ASSERT_EQ(answer.data.size(), 18u);
    // In USB, index 0 stands for no string, so a host can tell a missing serial from an empty one
    // without asking for it.
    EXPECT_EQ(answer.data[16], 0);
    EXPECT_EQ(link.String(answer.data[15], 1033), L"USB Kestrel A1");
}

TEST_F(DriverRequestsTest, StringDescriptorZeroIsTheLanguageListOnlyWithFirmware) {
    const auto running = Plug({.family = Family::MeridianB6});
    HostLink link(running->DevicePath() + L"\\STDUSB");
    const auto list = link.Ioctl(sim::IoctlGetStringDescriptor, {0, 0, 0, 0}, 128);
    ASSERT_EQ(list.error, 0u);
    // The language 0x0409, low byte first, followed by a 16-bit zero; no descriptor header
    // precedes it.
    EXPECT_EQ(list.data, (std::vector<std::uint8_t>{0x09, 0x04, 0, 0}));

    const auto bare = Plug({.family = Family::MeridianB6, .firmwareRunning = false});
    HostLink bareLink(bare->DevicePath() + L"\\STDUSB");
    // Without running firmware even the language list is refused. The device descriptor is still
    // answered, but with the bare product id and no product string.
    EXPECT_EQ(bareLink.Ioctl(sim::IoctlGetStringDescriptor, {0, 0, 0, 0}, 128).error,
              platform::ErrorGenFailure);
    const auto descriptor = bareLink.Ioctl(sim::IoctlGetDeviceDescriptor, {}, 18);
    EXPECT_EQ(descriptor.data[10] | (descriptor.data[11] << 8), sim::kBareProductId);
    EXPECT_EQ(descriptor.data[15], 0);
}

TEST_F(DriverRequestsTest, StringLongerThanTheBufferIsCutWithoutTerminator) {
    // 70 characters of two bytes each need 140 bytes, and the buffer takes 128. Exactly 64
    // characters fill it, which leaves no room for a terminator, so a reader has to stop at the
    // returned length.
    const std::wstring serial(70, L'S');
    const auto unit = Plug({.family = Family::MeridianB2, .serial = serial});
    HostLink link(unit->DevicePath() + L"\\STDUSB");
    // The input starts with the string index, 3 for the serial here, and ends with the language
    // 0x0409, low byte first.
    const auto answer = link.Ioctl(sim::IoctlGetStringDescriptor, {3, 0, 0x09, 0x04}, 128);
    ASSERT_EQ(answer.error, 0u);
    EXPECT_EQ(answer.data.size(), 128u);
    EXPECT_EQ(link.String(3, 1033), serial.substr(0, 64));
}

struct VersionCase {
    Family family;
    std::uint32_t low;
    std::uint32_t high;
};

class DriverVersionTest : public DriverRequestsTest,
                          public ::testing::WithParamInterface<VersionCase> {};

TEST_P(DriverVersionTest, DefaultsToTheFamilysExpectedVersionLowHalfFirst) {
    const auto unit = Plug({.family = GetParam().family});
    HostLink link(unit->DevicePath() + L"\\STDUSB");
    const auto answer = link.Ioctl(sim::IoctlGetDriverVersion, {}, 8);
    ASSERT_EQ(answer.data.size(), 8u);
    std::uint32_t low = 0, high = 0;
    // The low half comes first in the answer. For the A1 the two halves together make the 64-bit
    // version 0x07D000000001000A.
    std::memcpy(&low, answer.data.data(), 4);
    std::memcpy(&high, answer.data.data() + 4, 4);
    EXPECT_EQ(low, GetParam().low);
    EXPECT_EQ(high, GetParam().high);
}

INSTANTIATE_TEST_SUITE_P(Families, DriverVersionTest,
                         ::testing::Values(VersionCase{Family::KestrelA1, 0x0001000A, 0x07D00000},
                                           VersionCase{Family::MeridianB2, 0x00020000, 0x06400000},
                                           VersionCase{Family::MeridianB6, 0x00020006,
                                                       0x06400000}));

TEST_F(DriverRequestsTest, DriverVersionIsConfigurablePerUnit) {
    const auto unit = Plug({.family = Family::KestrelA1, .driverVersion = 0x0640000000020000});
    HostLink link(unit->DevicePath() + L"\\STDUSB");
    EXPECT_EQ(link.Ioctl(sim::IoctlGetDriverVersion, {}, 8).data,
              (std::vector<std::uint8_t>{0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x40, 0x06}));
    // A change applies to a link that is already open, and a version of 0 is answered as eight
    // zero bytes, not as an error.
    unit->SetDriverVersion(0);
    EXPECT_EQ(link.Ioctl(sim::IoctlGetDriverVersion, {}, 8).data, std::vector<std::uint8_t>(8, 0));
}

TEST_F(DriverRequestsTest, ControlOutCarriesItsSetupRecordAndUpTo65535Bytes) {
    // The concrete unit type is asked for because the test needs TriggerWrites.
    const auto unit = Plug<sim::MeridianB2Unit>({.family = Family::MeridianB2});
    HostLink link(unit->DevicePath() + L"\\STDUSB");
    // 65535 is the most that the 16-bit length of a setup record can announce. The bytes count up
    // and wrap after 255, so the comparison notices shifted as well as missing data.
    std::vector<std::uint8_t> data(65535);
    std::iota(data.begin(), data.end(), std::uint8_t{0});
    ASSERT_EQ(link.Out(9, 0x1234, 0x5678, data), 0u);

    const auto writes = unit->TriggerWrites();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0], data);
    const auto requests = unit->Requests();
    ASSERT_FALSE(requests.empty());
    const auto& setup = requests.back().setup;
    // 0x41 marks a vendor request to an interface in the OUT direction; 0xC1 is its IN
    // counterpart.
    EXPECT_EQ(setup.requestType, 0x41);
    EXPECT_EQ(setup.request, 9);
    EXPECT_EQ(setup.value, 0x1234);
    EXPECT_EQ(setup.index, 0x5678);
    EXPECT_EQ(setup.length, 65535);
}

TEST_F(DriverRequestsTest, ControlInReturnsWhatTheUnitAnswersUpToTheBuffer) {
    const auto unit = Plug({.family = Family::KestrelA1});
    HostLink link(unit->DevicePath() + L"\\STDUSB");
    const auto version = link.In(0xC1, 16); // the unit answers 2 bytes
    ASSERT_EQ(version.error, 0u);
    EXPECT_EQ(version.data, (std::vector<std::uint8_t>{0x03, 0x01}));
    // The unit has 16 bytes for this request, as the last check shows. A smaller buffer gets the
    // first part without an error.
    const auto id = link.In(0xC2, 4); // a buffer shorter than the answer
    ASSERT_EQ(id.error, 0u);
    EXPECT_EQ(id.data.size(), 4u);
    EXPECT_EQ(link.In(0xC2, 16).data.size(), 16u);
}

TEST_F(DriverRequestsTest, MalformedTransfersAreRefusedWithInvalidParameter) {
    const auto unit = Plug({.family = Family::KestrelA1});
    HostLink link(unit->DevicePath() + L"\\STDUSB");
    // Setup record announcing 4 OUT bytes followed by 2.
    auto in = HostLink::Setup(0x41, 0xB4, 0, 0, 4);
    in.insert(in.end(), {1, 2});
    EXPECT_EQ(link.Ioctl(sim::IoctlControlTransfer, in, 0).error, platform::ErrorInvalidParameter);
    // Two bytes cannot hold a setup record, which needs type, request, value, index and length.
    EXPECT_EQ(link.Ioctl(sim::IoctlControlTransfer, {0xC1, 0xC1}, 2).error,
              platform::ErrorInvalidParameter);
    EXPECT_EQ(link.Ioctl(sim::IoctlGetStringDescriptor, {1, 0}, 128).error,
              platform::ErrorInvalidParameter);
    // An unknown request code gets an error of its own, so a host can tell it from a known request
    // with a bad buffer.
    EXPECT_EQ(link.Ioctl(0x223F00, {}, 0).error, platform::ErrorInvalidFunction);
}

TEST_F(DriverRequestsTest, StalledRequestLeavesItsUsbStatus) {
    const auto unit = Plug({.family = Family::MeridianB2});
    HostLink link(unit->DevicePath() + L"\\STDUSB");
    EXPECT_EQ(link.UsbStatus(), 0u);
    EXPECT_EQ(link.Out(0x77), platform::ErrorGenFailure); // no such vendor request
    // The error code says only that the request failed; the reason, a stall, has to be fetched as
    // the USB status.
    EXPECT_EQ(link.UsbStatus(), sim::UsbStatusStall);
    EXPECT_EQ(link.Ioctl(sim::IoctlResetPipe, {}, 0).error, 0u);
}

// The key is a vendor request number when vendor is set and a driver request code otherwise.
// Occurrences count from 1.
struct InjectedCase {
    bool vendor;
    std::uint32_t key;
    unsigned occurrence;
    platform::ErrorCode error;
    std::uint32_t usbStatus;
};

class InjectedFailureTest : public DriverRequestsTest,
                            public ::testing::WithParamInterface<InjectedCase> {};

TEST_P(InjectedFailureTest, NthOccurrenceFailsWithTheGivenErrorAndStatus) {
    const auto& c = GetParam();
    const auto unit = Plug({.family = Family::MeridianB2});
    if (c.vendor) {
        unit->FailRequest(static_cast<std::uint8_t>(c.key), c.occurrence, c.error, c.usbStatus);
    } else {
        unit->FailIoControl(c.key, c.occurrence, c.error, c.usbStatus);
    }
    HostLink link(unit->DevicePath() + L"\\STDUSB");
    const auto send = [&] {
        return c.vendor ? link.In(static_cast<std::uint8_t>(c.key), 2).error
                        : link.Ioctl(c.key, {}, 18).error;
    };
    // With occurrence 3, two requests succeed here, the third fails below and a fourth succeeds
    // again. With occurrence 1 the loop does not run.
    for (unsigned i = 1; i < c.occurrence; ++i) {
        EXPECT_EQ(send(), 0u) << "occurrence " << i;
    }
    EXPECT_EQ(send(), c.error);
    EXPECT_EQ(link.UsbStatus(), c.usbStatus);
    EXPECT_EQ(send(), 0u); // only that one occurrence fails
}

INSTANTIATE_TEST_SUITE_P(
    Requests, InjectedFailureTest,
    ::testing::Values(InjectedCase{true, 193, 1, platform::ErrorGenFailure, 0xC0000011},
                      InjectedCase{true, 194, 3, platform::ErrorSemTimeout, 0xC0000030},
                      InjectedCase{false, sim::IoctlGetDeviceDescriptor, 2,
                                   platform::ErrorDeviceNotConnected, 0}));

// A unit records what it is sent for tests to look at; a long recording (a probe every 500 ms)
// must not grow that record without end: it keeps the latest requests only.
TEST_F(DriverRequestsTest, RequestRecordKeepsTheLatestRequestsOnly) {
    const auto unit = Plug({.family = Family::KestrelA1});
    HostLink link(unit->DevicePath() + L"\\STDUSB");
    // Ten more than the record can hold, so the ten oldest requests must have been dropped. Each
    // request carries its number as its value: 0 to 9 are gone and the record starts with 10.
    const std::size_t sent = sim::SimUnit::MaxRecordedRequests + 10;
    for (std::size_t i = 0; i < sent; ++i) {
        ASSERT_EQ(
            link.Out(0xB4, static_cast<std::uint16_t>(i), 0, std::vector<std::uint8_t>(16, 0x5A)),
            0u);
    }
    const auto requests = unit->Requests();
    ASSERT_EQ(requests.size(), sim::SimUnit::MaxRecordedRequests);
    EXPECT_EQ(requests.front().setup.value, 10);
    // The value field has 16 bits, so the expected number is cut in the same way as the one that
    // was sent.
    EXPECT_EQ(requests.back().setup.value, static_cast<std::uint16_t>(sent - 1));
    unit->ClearRequests();
    EXPECT_TRUE(unit->Requests().empty());
}

} // namespace
