#pragma once

// The factory of the USB Kestrel A1 analyzers: lists the units the driver publishes and
// creates a KestrelA1Analyzer for one of them.

#include "usbdk/AnalyzerDescription.h"
#include "usbdk/Guid.h"
#include "usbdk/IUsbAnalyzer.h"
#include "usbdk/IUsbAnalyzerFactory.h"

#include <string>
#include <vector>

class KestrelA1AnalyzerFactory : public usbdk::IUsbAnalyzerFactory {
public:
    // {E13E17F1-2FE4-445F-972E-73DF9ED91281}
    static constexpr usbdk::Guid ClassId{
        0xE13E17F1, 0x2FE4, 0x445F, {0x97, 0x2E, 0x73, 0xDF, 0x9E, 0xD9, 0x12, 0x81}};

    usbdk::Guid GetClassId() override;
    // One description per present unit, in discovery order; a unit that cannot be read is
    // left out.
    void Enumerate(std::vector<usbdk::AnalyzerDescription>& list) override;
    void PrepareDevice(const std::wstring& devicePath) override;
    // A new analyzer on the unit with count 1, or null when it cannot be created.
    usbdk::IUsbAnalyzer* CreateAnalyzer(const std::wstring& devicePath) override;
};
