/*
 * Lists the simulated analyzer as one fixed entry, without looking for hardware, and creates a new
 * instance on each request, whatever path is passed.
 */
#include "demo/DemonstrationAnalyzerFactory.h"

#include "demo/DemonstrationAnalyzer.h"

const usbdk::Guid DemonstrationAnalyzerFactory::ClassId = {
    0x086C0058, 0xA2F7, 0x423D, {0x89, 0x28, 0x14, 0x2F, 0x58, 0x4F, 0x15, 0x48}};

usbdk::Guid DemonstrationAnalyzerFactory::GetClassId() {
    return ClassId;
}

void DemonstrationAnalyzerFactory::Enumerate(std::vector<usbdk::AnalyzerDescription>& list) {
    usbdk::AnalyzerDescription description;
    description.vendor = L"Quillon";
    description.product = L"Demonstration Analyzer";
    description.serial = L"DEMO";
    description.devicePath = L"";
    // The same id that GetClassId returns, so a list entry can be matched to this factory.
    description.factoryClassId = ClassId;
    list.push_back(description);
}

void DemonstrationAnalyzerFactory::PrepareDevice(const std::wstring&) {}

usbdk::IUsbAnalyzer* DemonstrationAnalyzerFactory::CreateAnalyzer(const std::wstring&) {
    auto* analyzer = new DemonstrationAnalyzer();
    // Taken before the pointer is handed out, so the caller receives an analyzer whose reference
    // is already counted.
    analyzer->AddRef();
    return analyzer;
}
