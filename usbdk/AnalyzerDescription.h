#pragma once

// One analyzer that a factory found: what the selection list shows and what the registry needs
// to create it.

#include <string>

#include "usbdk/Guid.h"

namespace usbdk {

struct AnalyzerDescription {
    std::wstring vendor;
    std::wstring product;
    std::wstring serial;
    std::wstring devicePath; // empty for the simulated analyzer
    Guid factoryClassId;     // GetClassId of the factory that produced the description
};

} // namespace usbdk
