// Family C's own state: ownership token, recording options, buffer usage in 8-byte units,
// the capture commands.

#include "sim/MeridianB6Unit.h"
#include "tests/sim/UnitFixture.h"

#include <chrono>
#include <thread>

namespace {

using sim::Family;
using simtest::HostLink;

// Drives a simulated family C unit through a host link and checks each control request against the
// state the unit object reports. Token, option and trigger writes are compared with what the unit
// stored. The two capture tests send request 2 commands in a fixed order, then compare the level
// read by request 19 with the unit's buffered bytes.
class MeridianB6UnitTest : public simtest::UnitFixture {};

TEST_F(MeridianB6UnitTest, OwnershipTokenIsWrittenReadAndSettableFromOutside) {
    const auto unit =
        Plug<sim::MeridianB6Unit>({.family = Family::MeridianB6, .ownershipToken = 77});
    HostLink link(unit->DevicePath() + L"\\STDUSB");
    EXPECT_EQ(link.InValue(196, 2), 77u);
    // 0x1234 needs both bytes of the 2-byte read, so a token cut to 8 bits would show up as 0x34.
    ASSERT_EQ(link.Out(195, 0x1234), 0u);
    EXPECT_EQ(unit->OwnershipToken(), 0x1234);
    unit->SetOwnershipToken(0);
    EXPECT_EQ(link.InValue(196, 2), 0u);
}

TEST_F(MeridianB6UnitTest, RecordingOptionsAndTriggerPayloadsAreKept) {
    const auto unit = Plug<sim::MeridianB6Unit>({.family = Family::MeridianB6});
    HostLink link(unit->DevicePath() + L"\\STDUSB");
    ASSERT_EQ(link.Out(51, 3), 0u);
    ASSERT_EQ(link.Out(51, 7), 0u);
    ASSERT_EQ(link.Out(50, 0, 0, std::vector<std::uint8_t>(91, 0xA5)), 0u);
    // Both writes of request 51 must survive in order; a unit that kept just the latest would
    // yield {7}.
    EXPECT_EQ(unit->RecordingOptions(), (std::vector<std::uint16_t>{3, 7}));
    ASSERT_EQ(unit->TriggerWrites().size(), 1u);
    EXPECT_EQ(unit->TriggerWrites()[0], std::vector<std::uint8_t>(91, 0xA5));
}

TEST_F(MeridianB6UnitTest, CaptureStartsOnlyWithTheStreamEnabledAndCountsIn8ByteUnits) {
    const auto unit = Plug({.family = Family::MeridianB6, .pacing = sim::Pacing::Fast});
    HostLink link(unit->DevicePath() + L"\\STDUSB");
    // The same value 4 succeeds as the last step of the sequence below, so the refusal depends on
    // state, not on the value.
    EXPECT_EQ(link.Out(2, 4), platform::ErrorGenFailure); // stream not enabled
    EXPECT_EQ(link.Out(2, 99), platform::ErrorGenFailure);
    for (const std::uint16_t v : {32, 8, 2, 64, 1, 16, 4}) {
        ASSERT_EQ(link.Out(2, v), 0u);
    }
    EXPECT_TRUE(unit->Capturing());
    // Fast pacing produces only what reads ask for: nothing yet.
    EXPECT_EQ(link.InValue(19, 4), unit->BufferedBytes() / 8);
    for (const std::uint16_t v : {8, 2, 64}) {
        ASSERT_EQ(link.Out(2, v), 0u);
    }
    EXPECT_FALSE(unit->Capturing());
}

TEST_F(MeridianB6UnitTest, RealTimeCaptureFillsTheMemoryUntilRead) {
    const auto unit = Plug({.family = Family::MeridianB6});
    HostLink link(unit->DevicePath() + L"\\STDUSB");
    for (const std::uint16_t v : {32, 8, 2, 64, 1, 16, 4}) {
        ASSERT_EQ(link.Out(2, v), 0u);
    }
    std::uint64_t units = 0;
    // Polls at 5 ms steps for at least a second before giving up, and leaves at the first nonzero
    // level.
    for (int i = 0; i < 200 && units == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        units = link.InValue(19, 4);
    }
    EXPECT_GT(units, 0u);
    // Filling has to stop first: the next line takes two separate readings, which could differ
    // while the buffer grows.
    ASSERT_EQ(link.Out(2, 8), 0u);
    EXPECT_EQ(link.InValue(19, 4), unit->BufferedBytes() / 8);
    ASSERT_EQ(link.Out(2, 32), 0u); // clears the memory
    EXPECT_EQ(link.InValue(19, 4), 0u);
}

} // namespace
