// The placeholder images: the documented sizes, and record addresses inside the controller.

#include "firmware/FirmwareImages.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// The firmware sizes count records of 64 data bytes, so 124 records carry 7936 bytes. The FPGA
// sizes count bytes.
TEST(FirmwareImagesTest, ImagesHaveTheDocumentedSizes) {
    EXPECT_EQ(firmware::KestrelA1Firmware().size(), 79u);
    EXPECT_EQ(firmware::KestrelA1Fpga().size(), 69900u);
    EXPECT_EQ(firmware::MeridianB2Firmware().size(), 95u);
    EXPECT_EQ(firmware::MeridianB2FpgaTrigger().size(), 180252u);
    EXPECT_EQ(firmware::MeridianB2FpgaStandard().size(), 180252u);
    EXPECT_EQ(firmware::MeridianB6Firmware().size(), 124u);
    EXPECT_EQ(firmware::MeridianB6Fpga().size(), 651848u);
}

// Records start on 64-byte boundaries and no start occurs twice, which together rule out overlap.
// The strict bound makes 0xE580 the highest start allowed.
TEST(FirmwareImagesTest, RecordsDoNotOverlapAndStayBelowTheCpuRegister) {
    for (const auto image : {firmware::KestrelA1Firmware(), firmware::MeridianB2Firmware(),
                             firmware::MeridianB6Firmware()}) {
        std::set<unsigned> starts;
        for (const auto& r : image) {
            EXPECT_EQ(r.Address() % 64, 0u);
            EXPECT_LT(r.Address() + 64u, 0xE600u);
            EXPECT_TRUE(starts.insert(r.Address()).second);
        }
    }
    EXPECT_LE(firmware::MeridianB6Firmware().back().Address() + 64u, 8192u);
}

// The comparison runs over the length of a, so b must be at least as long; the size test holds
// both at 180252 bytes.
TEST(FirmwareImagesTest, TheTwoFamilyBImagesDiffer) {
    const auto a = firmware::MeridianB2FpgaTrigger();
    const auto b = firmware::MeridianB2FpgaStandard();
    EXPECT_FALSE(std::equal(a.begin(), a.end(), b.begin()));
}

} // namespace
