/*
 * Holds no state: enumeration passes the driver's interface class and this factory's ClassId to
 * the shared helper, and creation opens the unit inside the analyzer's constructor. An exception
 * there never reaches the caller, who has to test for null instead.
 */
#include "hw/kestrel/KestrelA1AnalyzerFactory.h"

#include "hw/common/Enumerate.h"
#include "hw/kestrel/KestrelA1Analyzer.h"
#include "hw/kestrel/KestrelDeviceA1.h"

usbdk::Guid KestrelA1AnalyzerFactory::GetClassId() {
    return ClassId;
}

void KestrelA1AnalyzerFactory::Enumerate(std::vector<usbdk::AnalyzerDescription>& list) {
    ::Enumerate(KestrelDeviceA1::InterfaceClass, ClassId, list);
}

void KestrelA1AnalyzerFactory::PrepareDevice(const std::wstring&) {}

usbdk::IUsbAnalyzer* KestrelA1AnalyzerFactory::CreateAnalyzer(const std::wstring& devicePath) {
    try {
        auto* analyzer = new KestrelA1Analyzer(devicePath);
        analyzer->AddRef();
        return analyzer;
    } catch (...) {
        // Allocation or construction failed (the unit cannot be opened): no analyzer.
        return nullptr;
    }
}
