#pragma once

#include "usbdk/AnalyzerDescription.h"
#include "usbdk/Guid.h"
#include "usbdk/IUsbAnalyzer.h"
#include "usbdk/IUsbAnalyzerFactory.h"

#include <string>
#include <vector>

// The factory of the USB Meridian B2 family: lists the plugged-in units through the driver's
// device interfaces and creates a MeridianB2Analyzer for one of them.
class MeridianB2AnalyzerFactory : public usbdk::IUsbAnalyzerFactory {
public:
    // {CB4527A8-461F-468F-BF11-FC128AC07C9E}
    static constexpr usbdk::Guid ClassId{
        0xCB4527A8, 0x461F, 0x468F, {0xBF, 0x11, 0xFC, 0x12, 0x8A, 0xC0, 0x7C, 0x9E}};

    usbdk::Guid GetClassId() override;
    // One description per unit that can be read, in discovery order.
    void Enumerate(std::vector<usbdk::AnalyzerDescription>& list) override;
    // Does nothing for this family.
    void PrepareDevice(const std::wstring& devicePath) override;
    // The analyzer with count 1, its unit open; null when the unit cannot be opened.
    usbdk::IUsbAnalyzer* CreateAnalyzer(const std::wstring& devicePath) override;
};
