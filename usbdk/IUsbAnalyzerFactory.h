#pragma once

// One analyzer family: finds the analyzers present and creates one from its device path.

#include <string>
#include <vector>

#include "usbdk/AnalyzerDescription.h"
#include "usbdk/Guid.h"
#include "usbdk/IUsbAnalyzer.h"
#include "usbdk/RefCount.h"

namespace usbdk {

class IUsbAnalyzerFactory : public RefCount {
public:
    ~IUsbAnalyzerFactory() override;

    // Constant per factory; its descriptions carry the same value.
    virtual Guid GetClassId() = 0;
    // Appends one description per analyzer found; never changes existing entries.
    virtual void Enumerate(std::vector<AnalyzerDescription>& list) = 0;
    // Per-device service operation; does nothing for most families.
    virtual void PrepareDevice(const std::wstring& devicePath) = 0;
    // The analyzer for a path from this factory's Enumerate, with count 1; null on failure.
    virtual IUsbAnalyzer* CreateAnalyzer(const std::wstring& devicePath) = 0;
};

} // namespace usbdk
