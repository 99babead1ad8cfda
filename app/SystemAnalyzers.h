#pragma once

// The analyzers the system knows, without Qt: the program's application object and the headless
// lattice-capture tool build the same registry from here and show its descriptions as the same
// lines, so `lattice-capture list` prints what the selection dialog lists.

#include "usbdk/AnalyzerDescription.h"
#include "usbdk/AnalyzerRegistry.h"
#include "usbdk/IUsbAnalyzerFactory.h"

#include <string>
#include <vector>

// The system's factories in registration order (family A, family B, family C, the simulated
// analyzer), each a new object with count 0.
std::vector<usbdk::IUsbAnalyzerFactory*> CreateSystemFactories();

// Hands a new factory (count 0) to the registry, which then holds its only reference.
void RegisterFactory(usbdk::AnalyzerRegistry& registry, usbdk::IUsbAnalyzerFactory* factory);

// Registers the system's factories into an empty registry.
void RegisterSystemFactories(usbdk::AnalyzerRegistry& registry);

// Vendor, product and serial as one line of the analyzer list: "vendor product (serial)", each
// part only when not empty.
std::wstring AnalyzerLineText(const usbdk::AnalyzerDescription& description);

// Every description the registry's factories find, in enumeration order. A hardware factory may
// let a device-layer failure of the interface enumeration out: what was found before it stays.
std::vector<usbdk::AnalyzerDescription> EnumerateAnalyzers(usbdk::AnalyzerRegistry& registry);
