/*
 * Checks the factory that describes and creates demonstration analyzers, without starting a
 * recording. A heap-allocated factory is used through AddRef and Release for the class id; the
 * other tests keep theirs on the stack. The analyzers it returns are probed while idle and then
 * released.
 */
#include "demo/DemonstrationAnalyzerFactory.h"
#include "demo/DemonstrationAnalyzer.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(DemonstrationAnalyzerFactory, ClassIdIsTheFixedIdentifier) {
    auto* factory = new DemonstrationAnalyzerFactory();
    factory->AddRef();
    const usbdk::Guid id = factory->GetClassId();
    EXPECT_EQ(id.ToString(), L"{086C0058-A2F7-423D-8928-142F584F1548}");
    EXPECT_EQ(id, *usbdk::Guid::Parse(L"{086C0058-A2F7-423D-8928-142F584F1548}"));
    factory->Release();
}

TEST(DemonstrationAnalyzerFactory, EnumerateAppendsOneDescriptionEveryCall) {
    DemonstrationAnalyzerFactory factory;
    std::vector<usbdk::AnalyzerDescription> list;
    // The list is not cleared between calls, so its size must go 1, 2: Enumerate has to append and
    // leave earlier entries in place.
    for (std::size_t call = 1; call <= 2; ++call) {
        factory.Enumerate(list);
        ASSERT_EQ(list.size(), call);
        const usbdk::AnalyzerDescription& d = list.back();
        EXPECT_EQ(d.vendor, L"Quillon");
        EXPECT_EQ(d.product, L"Demonstration Analyzer");
        EXPECT_EQ(d.serial, L"DEMO");
        EXPECT_EQ(d.devicePath, L"");
        EXPECT_EQ(d.factoryClassId, factory.GetClassId());
    }
    factory.PrepareDevice(L"anything"); // does nothing
    EXPECT_EQ(list.size(), 2u);
}

TEST(DemonstrationAnalyzerFactory, CreatesAnIdleAnalyzerWithOneReferenceWhateverThePath) {
    DemonstrationAnalyzerFactory factory;
    for (const wchar_t* path : {L"", L"\\\\?\\usb#vid_0000&pid_0000#1"}) {
        usbdk::IUsbAnalyzer* analyzer = factory.CreateAnalyzer(path);
        ASSERT_NE(analyzer, nullptr);
        EXPECT_EQ(analyzer->GetRefCount(), 1);
        // IsRecording is reached through the concrete type, so this cast relies on the factory
        // creating a DemonstrationAnalyzer.
        EXPECT_FALSE(static_cast<DemonstrationAnalyzer*>(analyzer)->IsRecording());
        EXPECT_EQ(analyzer->GetVendorName(), L"Quillon");
        EXPECT_EQ(analyzer->GetProductName(), L"Demonstration Analyzer");
        EXPECT_EQ(analyzer->GetSerialNumber(), L"DEMO");
        EXPECT_EQ(analyzer->GetBufferUsage(), 0);
        EXPECT_EQ(analyzer->LoadTriggerFile(nullptr), 0);
        analyzer->HaltCapture();
        analyzer->StopRecording(); // not recording: nothing
        // CreateAnalyzer hands its single reference to the caller, so each pass has to give it
        // back.
        analyzer->Release();
    }
}

} // namespace
