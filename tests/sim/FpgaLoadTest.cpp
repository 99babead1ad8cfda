// FPGA configuration through each family's requests: configured only when the whole image
// arrived intact, chunk by chunk.

#include "firmware/FirmwareImages.h"
#include "sim/KestrelA1Unit.h"
#include "sim/MeridianB2Unit.h"
#include "sim/MeridianB6Unit.h"
#include "tests/sim/UnitFixture.h"

namespace {

using sim::Family;
using simtest::HostLink;

// The ways SendChunks can spoil an image before sending it: one byte short, one bit flipped, or
// one byte too many.
enum class Damage { None, Truncated, FlippedByte, ExtraChunk };

// Sends the image, spoiled as asked, in chunks of 4096 bytes. Each chunk must be accepted even
// when the image is damaged; the tests find the damage by reading the configuration state
// afterwards.
void SendChunks(HostLink& link, std::uint8_t request, std::span<const std::uint8_t> image,
                Damage damage) {
    std::vector<std::uint8_t> bytes(image.begin(), image.end());
    if (damage == Damage::Truncated) {
        bytes.resize(bytes.size() - 1);
    } else if (damage == Damage::FlippedByte) {
        // Lands inside the stream rather than at its edge: for the 69900 bytes of the A1 image
        // this is byte 23300, in the sixth chunk.
        bytes[bytes.size() / 3] ^= 0x01;
    } else if (damage == Damage::ExtraChunk) {
        // The added byte joins the last chunk, as no image size is a multiple of 4096: the A1
        // image ends in a chunk of 268 bytes, which grows to 269.
        bytes.push_back(0);
    }
    for (std::size_t at = 0; at < bytes.size(); at += 4096) {
        const auto end = std::min(bytes.size(), at + 4096);
        ASSERT_EQ(link.Out(request, 0, 0,
                           std::vector<std::uint8_t>(bytes.begin() + at, bytes.begin() + end)),
                  0u);
    }
}

class FpgaLoadTest : public simtest::UnitFixture, public ::testing::WithParamInterface<Damage> {
protected:
    bool Intact() const { return GetParam() == Damage::None; }
};

// Request 0xF0 has two uses: OUT begins a load, IN tells whether the unit is configured. The state
// is read before the load too, so that a final 1 must come from this load.
TEST_P(FpgaLoadTest, FamilyAConfiguresOnlyFromTheWholeImage) {
    const auto unit = Plug({.family = Family::KestrelA1, .fpga = sim::FpgaPreload::None});
    HostLink link(unit->DevicePath() + L"\\STDUSB");
    EXPECT_EQ(link.InValue(0xF0, 1), 0u);
    ASSERT_EQ(link.Out(0xF0), 0u);
    SendChunks(link, 0xF1, firmware::KestrelA1Fpga(), GetParam());
    EXPECT_EQ(link.InValue(0xF0, 1), Intact() ? 1u : 0u);
}

TEST_P(FpgaLoadTest, FamilyBHoldsTheAnnouncedTagOnlyFromTheWholeImage) {
    for (const auto tag :
         {sim::MeridianB2Unit::StandardImageTag, sim::MeridianB2Unit::TriggerImageTag}) {
        const auto unit = Plug({.family = Family::MeridianB2});
        HostLink link(unit->DevicePath() + L"\\STDUSB");
        EXPECT_EQ(link.InValue(240, 4), sim::MeridianB2Unit::StandardImageTag); // plugged loaded
        ASSERT_EQ(link.Out(240, tag & 0xFFFF, tag >> 16), 0u);
        // Announcing a tag clears the one held since plugging in. Without this check a spoiled
        // standard image could seem to load, because the unit already reported that same tag.
        EXPECT_EQ(link.InValue(240, 4), 0u);
        SendChunks(link, 241,
                   tag == sim::MeridianB2Unit::TriggerImageTag ? firmware::MeridianB2FpgaTrigger()
                                                               : firmware::MeridianB2FpgaStandard(),
                   GetParam());
        EXPECT_EQ(link.InValue(240, 4), Intact() ? tag : 0u);
    }
}

// A begin is refused until request 208 has been sent with 0 and then with 1. The resulting tag is
// read with request 242, not with the 240 that announces it.
TEST_P(FpgaLoadTest, FamilyCLoadsAfterThe208SequenceOnly) {
    const auto unit = Plug({.family = Family::MeridianB6, .fpga = sim::FpgaPreload::None});
    HostLink link(unit->DevicePath() + L"\\STDUSB");
    const auto tag = sim::MeridianB6Unit::ImageTag;
    EXPECT_EQ(link.Out(240, tag & 0xFFFF, tag >> 16), platform::ErrorGenFailure); // not reset
    ASSERT_EQ(link.Out(208, 0), 0u);
    ASSERT_EQ(link.Out(208, 1), 0u);
    ASSERT_EQ(link.Out(240, tag & 0xFFFF, tag >> 16), 0u);
    SendChunks(link, 241, firmware::MeridianB6Fpga(), GetParam());
    EXPECT_EQ(link.InValue(242, 4), Intact() ? tag : 0u);
}

INSTANTIATE_TEST_SUITE_P(Images, FpgaLoadTest,
                         ::testing::Values(Damage::None, Damage::Truncated, Damage::FlippedByte,
                                           Damage::ExtraChunk));

class FpgaTagTest : public simtest::UnitFixture {};

// The begin and all chunks are accepted and the image is whole, yet the tag 0x22221111 belongs to
// no image, so the unit goes on reporting 0.
TEST_F(FpgaTagTest, UnknownTagNeverConfigures) {
    const auto unit = Plug({.family = Family::MeridianB2, .fpga = sim::FpgaPreload::None});
    HostLink link(unit->DevicePath() + L"\\STDUSB");
    ASSERT_EQ(link.Out(240, 0x1111, 0x2222), 0u);
    SendChunks(link, 241, firmware::MeridianB2FpgaStandard(), Damage::None);
    EXPECT_EQ(link.InValue(240, 4), 0u);
}

// Data sent before the 0xF0 begin is refused outright, unlike the damaged data above, which is
// accepted and only fails to configure.
TEST_F(FpgaTagTest, ChunksWithoutABeginStall) {
    const auto unit = Plug({.family = Family::KestrelA1, .fpga = sim::FpgaPreload::None});
    HostLink link(unit->DevicePath() + L"\\STDUSB");
    EXPECT_EQ(link.Out(0xF1, 0, 0, {1, 2, 3}), platform::ErrorGenFailure);
}

// The first half of the 208 sequence is enough to drop a loaded configuration. The tag is asked of
// the unit directly, not over the link.
TEST_F(FpgaTagTest, FamilyCResetClearsTheConfiguration) {
    const auto unit = Plug<sim::MeridianB6Unit>({.family = Family::MeridianB6});
    HostLink link(unit->DevicePath() + L"\\STDUSB");
    EXPECT_EQ(link.InValue(242, 4), sim::MeridianB6Unit::ImageTag);
    ASSERT_EQ(link.Out(208, 0), 0u);
    EXPECT_EQ(unit->FpgaTag(), 0u);
}

} // namespace
