#pragma once

#include "usbdk/AnalyzerDescription.h"
#include "usbdk/Guid.h"
#include "usbdk/IUsbAnalyzer.h"
#include "usbdk/IUsbAnalyzerFactory.h"

#include <string>
#include <vector>

// The factory of the USB Meridian B6 family: lists the plugged-in units through the driver's
// device interfaces and creates a MeridianB6Analyzer for one of them.
class MeridianB6AnalyzerFactory : public usbdk::IUsbAnalyzerFactory {
public:
    // {49FFF59F-68D5-4187-AF69-EBDAD53E036A}
    static constexpr usbdk::Guid ClassId{
        0x49FFF59F, 0x68D5, 0x4187, {0xAF, 0x69, 0xEB, 0xDA, 0xD5, 0x3E, 0x03, 0x6A}};

    usbdk::Guid GetClassId() override;
    // One description per unit that can be read, in discovery order.
    void Enumerate(std::vector<usbdk::AnalyzerDescription>& list) override;
    // Loads the firmware of a unit no other program uses and tells it to close; a unit in use
    // is only told to close. Every failure is swallowed.
    void PrepareDevice(const std::wstring& devicePath) override;
    // The analyzer with count 1, its unit open; null when the unit cannot be opened.
    usbdk::IUsbAnalyzer* CreateAnalyzer(const std::wstring& devicePath) override;
};
