/*
 * Keeps no state between calls: listing is left to the shared helper, and creating an analyzer
 * also opens its unit, with any exception turned into null.
 */
#include "hw/meridian/MeridianB2AnalyzerFactory.h"

#include "hw/common/Enumerate.h"
#include "hw/meridian/MeridianB2Analyzer.h"
#include "hw/meridian/MeridianDeviceB2.h"

#include <exception>
#include <memory>

usbdk::Guid MeridianB2AnalyzerFactory::GetClassId() {
    return ClassId;
}

void MeridianB2AnalyzerFactory::Enumerate(std::vector<usbdk::AnalyzerDescription>& list) {
    ::Enumerate(MeridianDeviceB2::InterfaceClass, ClassId, list);
}

void MeridianB2AnalyzerFactory::PrepareDevice(const std::wstring&) {}

usbdk::IUsbAnalyzer* MeridianB2AnalyzerFactory::CreateAnalyzer(const std::wstring& devicePath) {
    try {
        // The smart pointer frees the object if AddRef throws; release then hands the counted
        // reference to the caller.
        auto analyzer = std::make_unique<MeridianB2Analyzer>(devicePath);
        analyzer->AddRef();
        return analyzer.release();
    } catch (...) {
        return nullptr;
    }
}
