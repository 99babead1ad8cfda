// Trigger writes against simulated USB Meridian units, which keep every trigger payload they
// receive and record the requests that reached them.
#include "hw/trigger/TriggerWrite.h"

#include "hw/common/DeviceChannel.h"
#include "hw/trigger/TriggerEncoding.h"
#include "platform/SystemErrors.h"
#include "sim/DeviceLab.h"
#include "sim/MeridianB2Unit.h"
#include "sim/MeridianB6Unit.h"
#include "tests/hw/trigger/TriggerTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>

namespace {

// ControlTransfers uses this code to pick the control transfers out of everything the unit
// recorded.
constexpr std::uint32_t kControlTransferCode = 0x223F8C;

// What differs between the unit families: the request number that carries the payload, and how
// often one write sends it. A B2 unit gets request 9 twice, a B6 unit request 50 once.
struct FamilyCase {
    const char* name;
    sim::Family unitFamily;
    TriggerFamily family;
    std::uint8_t request;
    std::size_t times;
};

void PrintTo(const FamilyCase& c, std::ostream* os) {
    *os << c.name;
}

const FamilyCase kFamilies[] = {
    {"MeridianB2", sim::Family::MeridianB2, TriggerFamily::MeridianB2, 9, 2},
    {"MeridianB6", sim::Family::MeridianB6, TriggerFamily::MeridianB6, 50, 1},
};

// Gives each test a freshly plugged unit of the family under test and an open channel to it. The
// installed driver and CurrentTriggerConfiguration are shared by the whole process, so TearDown
// has to put both back.
class TriggerWriteTest : public testing::TestWithParam<FamilyCase> {
protected:
    void SetUp() override {
        lab_->Install();
        unit_ = lab_->Plug({.family = GetParam().unitFamily, .serial = L"T-1"});
        ASSERT_TRUE(control_.Open(unit_->DevicePath(), L"STDUSB"));
        // Drops what opening the channel may have recorded, so the counts in the tests cover only
        // trigger writes.
        unit_->ClearRequests();
        saved_ = CurrentTriggerConfiguration;
    }
    void TearDown() override {
        // Closed first, while the simulated driver that opened it is still installed.
        control_.Close();
        CurrentTriggerConfiguration = saved_;
        platform::SetDeviceDriver(nullptr);
        if (!file_.empty()) {
            std::filesystem::remove(file_);
        }
    }

    std::vector<std::vector<std::uint8_t>> Payloads() const {
        // The table holds only B2 and B6 units, so whatever is not B2 is taken to be B6. A third
        // family would need its own branch here.
        if (auto b2 = std::dynamic_pointer_cast<sim::MeridianB2Unit>(unit_)) {
            return b2->TriggerWrites();
        }
        return std::dynamic_pointer_cast<sim::MeridianB6Unit>(unit_)->TriggerWrites();
    }

    // The control transfers that reached the unit, accepted or not.
    std::vector<sim::RecordedRequest> ControlTransfers() const {
        std::vector<sim::RecordedRequest> transfers;
        for (const sim::RecordedRequest& r : unit_->Requests()) {
            if (r.ioControlCode == kControlTransferCode) {
                transfers.push_back(r);
            }
        }
        return transfers;
    }

    std::wstring WriteFile(const std::string& text) {
        // The process id keeps test processes running at the same time from sharing a file.
        file_ = std::filesystem::temp_directory_path() /
                ("lattice_trigger_write_" + std::to_string(::getpid()) + ".txt");
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the path is returned. Binary mode keeps the \r\n line ends as given.
        std::ofstream(file_, std::ios::binary) << text;
        return file_.wstring();
    }

    std::shared_ptr<sim::DeviceLab> lab_ = std::make_shared<sim::DeviceLab>();
    std::shared_ptr<sim::SimUnit> unit_;
    DeviceChannel control_;
    TriggerConfiguration saved_{};
    std::filesystem::path file_;
};

// Neither a null path nor a missing file is an error: both loads return 0 and send the defaults.
// Two loads make four transfers on a B2 unit and two on a B6 unit.
TEST_P(TriggerWriteTest, NullOrMissingFileWritesTheDefaultPayload) {
    const FamilyCase& c = GetParam();
    const std::wstring missing = L"/nonexistent/lattice/trigger.txt";
    EXPECT_EQ(LoadTriggerFile(control_, c.family, nullptr), 0);
    EXPECT_EQ(LoadTriggerFile(control_, c.family, missing.c_str()), 0);

    EXPECT_EQ(Payloads(), std::vector(2 * c.times, DefaultBytes()));
    const std::vector<sim::RecordedRequest> transfers = ControlTransfers();
    ASSERT_EQ(transfers.size(), 2 * c.times);
    for (const sim::RecordedRequest& r : transfers) {
        // In USB terms 0x41 is a vendor request from host to device, addressed to an interface.
        EXPECT_EQ(r.setup.requestType, 0x41);
        EXPECT_EQ(r.setup.request, c.request);
        EXPECT_EQ(r.setup.value, 0);
        EXPECT_EQ(r.setup.index, 0);
        // The length is the whole payload: 19 + 1 + 8 + 8 + 55 = 91 bytes.
        EXPECT_EQ(r.setup.length, 91);
    }
}

TEST_P(TriggerWriteTest, FileIsWrittenEvenWhenNoActionIsSet) {
    const FamilyCase& c = GetParam();
    // Makes the current record differ from its defaults, so that the reset done by loading can be
    // seen at the end.
    CurrentTriggerConfiguration.sequencerActions[2] = 0x01;
    const std::wstring path =
        WriteFile("header\r\nSequencers:=Sequencer 0:=x:=1st event:=Token Packet Event\r\n"
                  "Sequencers:=Sequencer 0:=x:=2nd event:=Handshake Packet Event\r\n");
    EXPECT_EQ(LoadTriggerFile(control_, c.family, path.c_str()), 0);
    EXPECT_EQ(Payloads(), std::vector(c.times, DefaultBytesWith({{28, 0x35}, {36, 0x28}})));
    // Loading a file puts the current record back to its defaults; it is not set from the file.
    EXPECT_EQ(BytesOf(CurrentTriggerConfiguration), DefaultBytes());
}

// The expected bytes come from the encoder itself, so this test covers only the sending; the
// encoding has tests of its own. The last check shows that the caller's word stays 0x3210 although
// it is sent reversed.
TEST_P(TriggerWriteTest, WriteSendsTheEncodedRecord) {
    const FamilyCase& c = GetParam();
    TriggerConfiguration record = DefaultTriggerConfiguration();
    WriteWord(record.sequenceWords[3], 0x3210);
    record.counterActions[0] = 0x04;
    EXPECT_EQ(WriteTriggerConfiguration(control_, c.family, record), 0);
    EXPECT_EQ(Payloads(), std::vector(c.times, EncodeTriggerConfiguration(record)));
    EXPECT_EQ(ReadWord(record.sequenceWords[3]), 0x3210);
}

TEST_P(TriggerWriteTest, FirstFailureEndsTheWriteWithItsErrorCode) {
    const FamilyCase& c = GetParam();
    // The second argument selects which occurrence of the request fails, here the first.
    unit_->FailRequest(c.request, 1, platform::ErrorGenFailure, 0xC0000004);
    EXPECT_EQ(WriteTriggerConfiguration(control_, c.family, DefaultTriggerConfiguration()),
              static_cast<std::int32_t>(platform::ErrorGenFailure));
    // The failed transfer is still recorded as a request but leaves no payload. A single transfer
    // on a B2 unit shows that the second send is not tried.
    EXPECT_EQ(ControlTransfers().size(), 1u);
    EXPECT_TRUE(Payloads().empty());
}

// The unit disappears after the channel was opened, so the failure comes from the write itself.
// Only a nonzero result is required, not a particular code.
TEST_P(TriggerWriteTest, GoneUnitGivesAnErrorCode) {
    const FamilyCase& c = GetParam();
    unit_->Unplug();
    EXPECT_NE(LoadTriggerFile(control_, c.family, nullptr), 0);
    EXPECT_TRUE(Payloads().empty());
}

INSTANTIATE_TEST_SUITE_P(Families, TriggerWriteTest, testing::ValuesIn(kFamilies),
                         [](const auto& info) { return std::string(info.param.name); });

// Only B2 units get the payload twice, so only there can a write fail halfway. The error is
// returned although the unit has already kept the first payload, so an error does not mean that
// the unit is unchanged.
TEST(TriggerWriteFamilyBTest, SecondRequestFailureIsReported) {
    auto lab = std::make_shared<sim::DeviceLab>();
    lab->Install();
    auto unit = std::dynamic_pointer_cast<sim::MeridianB2Unit>(
        lab->Plug({.family = sim::Family::MeridianB2, .serial = L"T-2"}));
    ASSERT_TRUE(unit);
    {
        DeviceChannel control;
        ASSERT_TRUE(control.Open(unit->DevicePath(), L"STDUSB"));
        unit->FailRequest(9, 2, platform::ErrorSemTimeout, 0);
        EXPECT_EQ(WriteTriggerConfiguration(control, TriggerFamily::MeridianB2,
                                            DefaultTriggerConfiguration()),
                  static_cast<std::int32_t>(platform::ErrorSemTimeout));
        EXPECT_EQ(unit->TriggerWrites().size(), 1u);
    }
    // The block above ends first so that the channel is destroyed before its driver is taken away.
    platform::SetDeviceDriver(nullptr);
}

} // namespace
