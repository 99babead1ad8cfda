/*
 * Fills a registry with the analyzer factories and reads back what they find as descriptions and
 * display lines. RegisterSystemFactories creates the factories and hands each over in turn, so
 * registration has to come before enumeration.
 */
#include "app/SystemAnalyzers.h"

#include "demo/DemonstrationAnalyzerFactory.h"
#include "hw/kestrel/KestrelA1AnalyzerFactory.h"
#include "hw/meridian/MeridianB2AnalyzerFactory.h"
#include "hw/meridian/MeridianB6AnalyzerFactory.h"

std::vector<usbdk::IUsbAnalyzerFactory*> CreateSystemFactories() {
    return {
        new KestrelA1AnalyzerFactory(),
        new MeridianB2AnalyzerFactory(),
        new MeridianB6AnalyzerFactory(),
        new DemonstrationAnalyzerFactory(),
    };
}

void RegisterFactory(usbdk::AnalyzerRegistry& registry, usbdk::IUsbAnalyzerFactory* factory) {
    // The count goes from 0 to 1 here, so the factory survives Add whatever references are taken
    // and dropped inside; Release then leaves just the registry's own.
    factory->AddRef();
    registry.Add(factory);
    factory->Release();
}

void RegisterSystemFactories(usbdk::AnalyzerRegistry& registry) {
    for (usbdk::IUsbAnalyzerFactory* factory : CreateSystemFactories()) {
        RegisterFactory(registry, factory);
    }
}

// The spaces belong to vendor and product, so a line without a serial ends in a space.
std::wstring AnalyzerLineText(const usbdk::AnalyzerDescription& description) {
    std::wstring line;
    if (!description.vendor.empty()) {
        line += description.vendor + L" ";
    }
    if (!description.product.empty()) {
        line += description.product + L" ";
    }
    if (!description.serial.empty()) {
        line += L"(" + description.serial + L")";
    }
    return line;
}

std::vector<usbdk::AnalyzerDescription> EnumerateAnalyzers(usbdk::AnalyzerRegistry& registry) {
    std::vector<usbdk::AnalyzerDescription> descriptions;
    try {
        // Fills the vector in place, so entries added before an exception are still returned.
        registry.Enumerate(descriptions);
    } catch (...) {
        // Listed is what was found before the failure; a listing must not end the program.
    }
    return descriptions;
}
