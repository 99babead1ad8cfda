/*
 * Checks that the factory reports its class identifier, lists the units of its own family and
 * opens one of them by device path. Each test plugs simulated units into a DeviceLab, which SetUp
 * installs and TearDown withdraws by clearing the device driver.
 */
#include "hw/kestrel/KestrelA1AnalyzerFactory.h"

#include "platform/DeviceDriver.h"
#include "sim/DeviceLab.h"
#include "usbdk/Guid.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class KestrelA1AnalyzerFactoryTest : public ::testing::Test {
protected:
    void SetUp() override { lab_->Install(); }
    void TearDown() override { platform::SetDeviceDriver(nullptr); }

    std::shared_ptr<sim::DeviceLab> lab_ = std::make_shared<sim::DeviceLab>();
    KestrelA1AnalyzerFactory factory_;
};

TEST_F(KestrelA1AnalyzerFactoryTest, ClassIdentifierIsTheFamilyAOne) {
    EXPECT_EQ(factory_.GetClassId(),
              *usbdk::Guid::Parse(L"{E13E17F1-2FE4-445F-972E-73DF9ED91281}"));
}

TEST_F(KestrelA1AnalyzerFactoryTest,
       EnumerateListsOnlyFamilyAUnitsInPlugOrderAfterExistingEntries) {
    const auto first = lab_->Plug({.family = sim::Family::KestrelA1, .serial = L"A1-0001"});
    lab_->Plug({.family = sim::Family::MeridianB2, .serial = L"B2-0001"});
    const auto second = lab_->Plug({.family = sim::Family::KestrelA1, .serial = L"A1-0002"});

    // One entry is already there, because Enumerate has to append and not clear: 1 kept entry plus
    // 2 Kestrel A1 units make 3, and the MeridianB2 unit adds none.
    std::vector<usbdk::AnalyzerDescription> list(1);
    list[0].product = L"kept";
    factory_.Enumerate(list);

    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].product, L"kept");
    const std::shared_ptr<sim::SimUnit> units[] = {first, second};
    // Entry 0 is the kept one, so unit i is found at index i + 1.
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& d = list[i + 1];
        EXPECT_EQ(d.vendor, L"Quillon");
        EXPECT_EQ(d.product, L"USB Kestrel A1");
        EXPECT_EQ(d.devicePath, units[i]->DevicePath());
        EXPECT_EQ(d.factoryClassId, KestrelA1AnalyzerFactory::ClassId);
    }
    EXPECT_EQ(list[1].serial, L"A1-0001");
    EXPECT_EQ(list[2].serial, L"A1-0002");
}

TEST_F(KestrelA1AnalyzerFactoryTest, CreateAnalyzerOpensTheUnitOrGivesNull) {
    const auto unit = lab_->Plug({.family = sim::Family::KestrelA1, .serial = L"A1-0001"});
    // This unit is plugged in and has a valid path, but lacks the data-in endpoint, so opening it
    // must fail just as an unknown path does.
    const auto noDataIn = lab_->Plug(
        {.family = sim::Family::KestrelA1, .serial = L"A1-0002", .dataInEndpoint = false});

    usbdk::IUsbAnalyzer* analyzer = factory_.CreateAnalyzer(unit->DevicePath());
    ASSERT_NE(analyzer, nullptr);
    EXPECT_EQ(analyzer->GetProductName(), L"USB Kestrel A1");
    EXPECT_EQ(analyzer->GetSerialNumber(), L"A1-0001");
    EXPECT_EQ(analyzer->GetVendorName(), L"Quillon");
    EXPECT_EQ(analyzer->GetBufferUsage(), 0);
    analyzer->Release(); // count 1 from the factory: this destroys it

    EXPECT_EQ(factory_.CreateAnalyzer(noDataIn->DevicePath()), nullptr);
    EXPECT_EQ(factory_.CreateAnalyzer(L"\\\\?\\usb#no-such-unit"), nullptr);
}

} // namespace
