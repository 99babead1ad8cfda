#pragma once

#include "usbdk/AnalyzerDescription.h"
#include "usbdk/Guid.h"
#include "usbdk/IUsbAnalyzer.h"
#include "usbdk/IUsbAnalyzerFactory.h"

#include <string>
#include <vector>

// The factory of the simulated analyzer: it always finds exactly one analyzer,
// "Demonstration Analyzer", without probing anything, and creates DemonstrationAnalyzer objects.
class DemonstrationAnalyzerFactory : public usbdk::IUsbAnalyzerFactory {
public:
    // {086C0058-A2F7-423D-8928-142F584F1548}
    static const usbdk::Guid ClassId;

    usbdk::Guid GetClassId() override;
    // Appends one description: "Quillon", "Demonstration Analyzer", "DEMO", no device path.
    void Enumerate(std::vector<usbdk::AnalyzerDescription>& list) override;
    void PrepareDevice(const std::wstring& devicePath) override;
    // Ignores the device path; returns a new analyzer with count 1, not recording.
    usbdk::IUsbAnalyzer* CreateAnalyzer(const std::wstring& devicePath) override;
};
