// The family-B and family-C factories against simulated units: each lists its own family's
// units with their strings, creates analyzers for them and refuses paths it cannot open.

#include "hw/meridian/MeridianB2AnalyzerFactory.h"
#include "hw/meridian/MeridianB6AnalyzerFactory.h"
#include "sim/DeviceLab.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// One row per family. otherFamily supplies a unit that the factory under test must leave out of
// its list, and make builds the factory behind the common interface, so the same tests serve both.
struct FamilyCase {
    const char* name;
    sim::Family family;
    sim::Family otherFamily;
    usbdk::Guid classId;
    usbdk::IUsbAnalyzerFactory* (*make)();
};

const FamilyCase kFamilies[] = {
    {"B2", sim::Family::MeridianB2, sim::Family::MeridianB6, MeridianB2AnalyzerFactory::ClassId,
     []() -> usbdk::IUsbAnalyzerFactory* { return new MeridianB2AnalyzerFactory(); }},
    {"B6", sim::Family::MeridianB6, sim::Family::MeridianB2, MeridianB6AnalyzerFactory::ClassId,
     []() -> usbdk::IUsbAnalyzerFactory* { return new MeridianB6AnalyzerFactory(); }},
};

class MeridianAnalyzerFactoryTest : public ::testing::TestWithParam<FamilyCase> {
protected:
    void SetUp() override {
        lab_->Install();
        factory_ = GetParam().make();
        // Takes the fixture's own reference, which TearDown gives back with Release. The pointer
        // must not be used after that.
        factory_->AddRef();
    }
    void TearDown() override {
        factory_->Release();
        platform::SetDeviceDriver(nullptr);
    }

    std::shared_ptr<sim::DeviceLab> lab_ = std::make_shared<sim::DeviceLab>();
    usbdk::IUsbAnalyzerFactory* factory_ = nullptr;
};

TEST_P(MeridianAnalyzerFactoryTest, ListsItsOwnUnitsInDiscoveryOrderAndAppends) {
    const auto first = lab_->Plug({.family = GetParam().family, .serial = L"S-0001"});
    lab_->Plug({.family = GetParam().otherFamily, .serial = L"OTHER"});
    lab_->Plug({.family = sim::Family::KestrelA1, .serial = L"A1"});
    const auto second = lab_->Plug({.family = GetParam().family, .serial = L"S-0002"});

    EXPECT_EQ(factory_->GetClassId(), GetParam().classId);
    // The list starts with one entry to show that Enumerate appends: the old entry stays at index
    // 0 and the two matching units follow, giving 3.
    std::vector<usbdk::AnalyzerDescription> list(1);
    list[0].serial = L"kept";
    factory_->Enumerate(list);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].serial, L"kept");
    EXPECT_EQ(list[1].serial, L"S-0001");
    EXPECT_EQ(list[1].devicePath, first->DevicePath());
    EXPECT_EQ(list[2].serial, L"S-0002");
    EXPECT_EQ(list[2].devicePath, second->DevicePath());
    for (std::size_t i = 1; i < list.size(); ++i) {
        EXPECT_EQ(list[i].factoryClassId, GetParam().classId);
        EXPECT_FALSE(list[i].vendor.empty());
        EXPECT_FALSE(list[i].product.empty());
    }
}

TEST_P(MeridianAnalyzerFactoryTest, CreatesAnAnalyzerWithOneReferenceThatReadsTheUnitsStrings) {
    const auto unit = lab_->Plug({.family = GetParam().family, .serial = L"S-0042"});
    std::vector<usbdk::AnalyzerDescription> list;
    factory_->Enumerate(list);
    ASSERT_EQ(list.size(), 1u);

    usbdk::IUsbAnalyzer* analyzer = factory_->CreateAnalyzer(unit->DevicePath());
    ASSERT_NE(analyzer, nullptr);
    // The caller receives the only reference and has to release it, as the end of this test does.
    EXPECT_EQ(analyzer->GetRefCount(), 1);
    EXPECT_EQ(analyzer->GetSerialNumber(), L"S-0042");
    // The analyzer's strings must agree with those Enumerate gave for the same unit, so a user
    // sees the same names in the list and on the analyzer.
    EXPECT_EQ(analyzer->GetVendorName(), list[0].vendor);
    EXPECT_EQ(analyzer->GetProductName(), list[0].product);
    analyzer->Release();
}

TEST_P(MeridianAnalyzerFactoryTest, PathsThatCannotBeOpenedGiveNoAnalyzer) {
    const auto noPipe = lab_->Plug({.family = GetParam().family, .dataInEndpoint = false});
    const auto gone = lab_->Plug({.family = GetParam().family});
    // The path is well formed and belonged to a real unit, unlike the first two in the list below;
    // it fails only because the unit has been unplugged.
    const std::wstring gonePath = gone->DevicePath();
    lab_->Unplug(gonePath);
    for (const std::wstring& path :
         {std::wstring(L"\\\\?\\nothing"), std::wstring(), noPipe->DevicePath(), gonePath}) {
        // Failure is reported as a null pointer, not by an exception, for an unknown path, an
        // empty one, a unit without its data endpoint and a removed unit alike.
        EXPECT_EQ(factory_->CreateAnalyzer(path), nullptr);
    }
}

// Names the instances B2 and B6 after the first column of the table.
INSTANTIATE_TEST_SUITE_P(Families, MeridianAnalyzerFactoryTest, ::testing::ValuesIn(kFamilies),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
