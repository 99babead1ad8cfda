#pragma once

#include "usbdk/AnalyzerDescription.h"
#include "usbdk/Guid.h"

#include <vector>

// The Enumerate of every hardware factory: one description per present unit of the
// interface class, in discovery order, with the unit's vendor, product and serial strings,
// its device path and factoryClassId. A unit that cannot be read is left out; a failure of
// the enumeration itself leaves as CPnpException and adds nothing.
void Enumerate(const usbdk::Guid& interfaceClass, const usbdk::Guid& factoryClassId,
               std::vector<usbdk::AnalyzerDescription>& list);
