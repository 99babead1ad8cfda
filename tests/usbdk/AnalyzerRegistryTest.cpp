/*
 * Checks how AnalyzerRegistry lists, finds and releases factories and creates analyzers through
 * them, with fakes that need no device. Reference counts run through all of it: Register leaves
 * the registry holding the only reference, so the raw factory pointers used by the tests stay
 * valid only while the registry lives or a test adds its own reference. The fakes report through
 * counters that belong to the fixture.
 */
#include "usbdk/AnalyzerRegistry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace usbdk {
namespace {

class NullAnalyzer : public IUsbAnalyzer {
public:
    explicit NullAnalyzer(std::wstring path) : path_(std::move(path)) {}
    void StartRecording(IUsbElementSink*, StatusCallback, void*) override {}
    void StopRecording() override {}
    void HaltCapture() override {}
    std::uint8_t GetBufferUsage() override { return 0; }
    std::int32_t LoadTriggerFile(const wchar_t*) override { return 0; }
    std::wstring GetVendorName() override { return L"Test"; }
    std::wstring GetProductName() override { return L"Null"; }
    // Hands back the device path, so a test can see which path reached the factory.
    std::wstring GetSerialNumber() override { return path_; }

private:
    std::wstring path_;
};

// A factory that finds `found` analyzers and counts what it is asked and when it dies.
class CountingFactory : public IUsbAnalyzerFactory {
public:
    // Kept outside the factory because destroyed is raised in the destructor and must be readable
    // after the object is gone.
    struct Counters {
        int creates = 0;
        int destroyed = 0;
    };
    CountingFactory(Guid id, std::wstring name, int found, Counters& counters)
        : id_(id), name_(std::move(name)), found_(found), counters_(counters) {}
    ~CountingFactory() override { ++counters_.destroyed; }

    Guid GetClassId() override { return id_; }
    // Appends without clearing, and builds each path from name and index: name A with two found
    // gives A0 and A1. The paths alone therefore show which factory an entry came from, and in
    // what order.
    void Enumerate(std::vector<AnalyzerDescription>& list) override {
        for (int i = 0; i < found_; ++i) {
            list.push_back({L"Vendor", name_, std::to_wstring(i), name_ + std::to_wstring(i), id_});
        }
    }
    void PrepareDevice(const std::wstring&) override {}
    IUsbAnalyzer* CreateAnalyzer(const std::wstring& devicePath) override {
        ++counters_.creates;
        auto* analyzer = new NullAnalyzer(devicePath);
        // A new object starts with a count of zero, so this AddRef makes the one reference that
        // the caller receives and must release.
        analyzer->AddRef();
        return analyzer;
    }

private:
    Guid id_;
    std::wstring name_;
    int found_;
    Counters& counters_;
};

constexpr Guid IdA{0xE13E17F1, 0x2FE4, 0x445F, {0x97, 0x2E, 0x73, 0xDF, 0x9E, 0xD9, 0x12, 0x81}};
constexpr Guid IdB{0xCB4527A8, 0x461F, 0x468F, {0xBF, 0x11, 0xFC, 0x12, 0x8A, 0xC0, 0x7C, 0x9E}};
// Differs from IdA in the last byte only.
constexpr Guid IdNear{0xE13E17F1, 0x2FE4, 0x445F, {0x97, 0x2E, 0x73, 0xDF, 0x9E, 0xD9, 0x12, 0x80}};

class AnalyzerRegistryTest : public ::testing::Test {
protected:
    // Registers like the application: AddRef, Add, Release.
    CountingFactory* Register(AnalyzerRegistry& registry, Guid id, std::wstring name, int found,
                              CountingFactory::Counters& counters) {
        auto* factory = new CountingFactory(id, std::move(name), found, counters);
        factory->AddRef();
        registry.Add(factory);
        // One reference is from the AddRef above and one from Add; the Release below leaves the
        // registry's alone.
        EXPECT_EQ(factory->GetRefCount(), 2);
        factory->Release();
        // The returned pointer carries no reference of its own.
        return factory;
    }
    // gtest builds a new fixture for each test, so the counts start at zero, and they outlive a
    // registry declared in the test body.
    CountingFactory::Counters a, b;
};

TEST_F(AnalyzerRegistryTest, EnumeratesInRegistrationOrderWithoutClearing) {
    AnalyzerRegistry registry;
    Register(registry, IdA, L"A", 2, a);
    Register(registry, IdB, L"B", 1, b);
    std::vector<AnalyzerDescription> list;
    registry.Enumerate(list);
    // The second call must append to the list: three entries become six, in the same order.
    registry.Enumerate(list);
    std::vector<std::wstring> paths;
    for (const AnalyzerDescription& d : list) {
        paths.push_back(d.devicePath);
    }
    EXPECT_EQ(paths, (std::vector<std::wstring>{L"A0", L"A1", L"B0", L"A0", L"A1", L"B0"}));
    // Entries 0 and 1 come from A, so index 2 is the first one from B.
    EXPECT_TRUE(list[2].factoryClassId == IdB);
}

TEST_F(AnalyzerRegistryTest, FindsByEveryByteOfTheIdentifier) {
    AnalyzerRegistry registry;
    CountingFactory* fa = Register(registry, IdA, L"A", 1, a);
    CountingFactory* fb = Register(registry, IdB, L"B", 1, b);
    EXPECT_EQ(registry.FindFactory(IdA), fa);
    EXPECT_EQ(registry.FindFactory(IdB), fb);
    // A comparison that left out the last byte would return fa here.
    EXPECT_EQ(registry.FindFactory(IdNear), nullptr);
    EXPECT_EQ(fa->GetRefCount(), 1); // no reference added
}

TEST_F(AnalyzerRegistryTest, FirstMatchingFactoryWins) {
    AnalyzerRegistry registry;
    CountingFactory* first = Register(registry, IdA, L"first", 1, a);
    Register(registry, IdA, L"second", 1, b);
    // Both factories carry IdA, so the earlier registration hides the later one from lookup.
    EXPECT_EQ(registry.FindFactory(IdA), first);
}

TEST_F(AnalyzerRegistryTest, CreatesThroughTheMatchingFactoryOnly) {
    AnalyzerRegistry registry;
    Register(registry, IdA, L"A", 1, a);
    Register(registry, IdB, L"B", 1, b);
    EXPECT_EQ(registry.CreateAnalyzer(IdNear, L"x"), nullptr);
    // An unknown identifier must not fall back on some other factory.
    EXPECT_EQ(a.creates + b.creates, 0);
    IUsbAnalyzer* analyzer = registry.CreateAnalyzer(IdB, L"path-1");
    ASSERT_NE(analyzer, nullptr);
    EXPECT_EQ(analyzer->GetSerialNumber(), L"path-1");
    // The registry passes the factory's reference on without adding one, so the single Release
    // below destroys the analyzer.
    EXPECT_EQ(analyzer->GetRefCount(), 1);
    EXPECT_EQ(b.creates, 1);
    EXPECT_EQ(a.creates, 0);
    analyzer->Release();
}

TEST_F(AnalyzerRegistryTest, DestructionReleasesEachFactoryOnce) {
    CountingFactory* kept = nullptr;
    {
        // The inner scope ends the registry's life before the counts are checked.
        AnalyzerRegistry registry;
        Register(registry, IdA, L"A", 0, a);
        kept = Register(registry, IdB, L"B", 0, b);
        // B now has two references, the registry's and this one. The registry's destructor must
        // drop only its own, which leaves one and keeps B alive until the Release below.
        kept->AddRef(); // someone else still holds B
    }
    EXPECT_EQ(a.destroyed, 1);
    EXPECT_EQ(b.destroyed, 0);
    EXPECT_EQ(kept->GetRefCount(), 1);
    kept->Release();
    EXPECT_EQ(b.destroyed, 1);
}

} // namespace
} // namespace usbdk
