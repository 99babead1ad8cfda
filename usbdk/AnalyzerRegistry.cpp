/*
 * Keeps one reference per added factory from Add until the registry is destroyed, and finds
 * factories by a linear search over their class identifiers.
 */
#include "usbdk/AnalyzerRegistry.h"

namespace usbdk {

AnalyzerRegistry::~AnalyzerRegistry() {
    for (IUsbAnalyzerFactory* factory : factories_) {
        factory->Release();
    }
}

// A factory added twice is held, enumerated and released twice.
void AnalyzerRegistry::Add(IUsbAnalyzerFactory* factory) {
    factory->AddRef();
    factories_.push_back(factory);
}

void AnalyzerRegistry::Enumerate(std::vector<AnalyzerDescription>& list) {
    for (IUsbAnalyzerFactory* factory : factories_) {
        factory->Enumerate(list);
    }
}

IUsbAnalyzerFactory* AnalyzerRegistry::FindFactory(const Guid& classId) {
    for (IUsbAnalyzerFactory* factory : factories_) {
        if (factory->GetClassId() == classId) {
            return factory;
        }
    }
    return nullptr;
}

IUsbAnalyzer* AnalyzerRegistry::CreateAnalyzer(const Guid& classId,
                                               const std::wstring& devicePath) {
    IUsbAnalyzerFactory* factory = FindFactory(classId);
    // The new analyzer's one reference passes to the caller; null means no such factory or a
    // failed creation.
    return factory != nullptr ? factory->CreateAnalyzer(devicePath) : nullptr;
}

} // namespace usbdk
