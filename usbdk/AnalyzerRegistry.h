#pragma once

// The application's analyzer factories in registration order, each held by one reference.
// Used on the main thread only.

#include <string>
#include <vector>

#include "usbdk/AnalyzerDescription.h"
#include "usbdk/Guid.h"
#include "usbdk/IUsbAnalyzer.h"
#include "usbdk/IUsbAnalyzerFactory.h"

namespace usbdk {

class AnalyzerRegistry {
public:
    AnalyzerRegistry() = default;
    AnalyzerRegistry(const AnalyzerRegistry&) = delete;
    AnalyzerRegistry& operator=(const AnalyzerRegistry&) = delete;
    // Releases every factory in list order.
    ~AnalyzerRegistry();

    // Takes a reference to the factory and appends it.
    void Add(IUsbAnalyzerFactory* factory);
    // Enumerate of every factory in list order; does not clear the list first.
    void Enumerate(std::vector<AnalyzerDescription>& list);
    // The first factory whose class identifier equals classId, or null; no reference added.
    IUsbAnalyzerFactory* FindFactory(const Guid& classId);
    // CreateAnalyzer of the factory with that class identifier; null when there is none.
    IUsbAnalyzer* CreateAnalyzer(const Guid& classId, const std::wstring& devicePath);

private:
    std::vector<IUsbAnalyzerFactory*> factories_;
};

} // namespace usbdk
