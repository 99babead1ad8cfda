#pragma once

#include "usbdk/Guid.h"

#include <string>
#include <vector>

// Empties paths, then appends the path of every present device interface of the class in
// the order the system reports them. True when at least one path was found. Throws
// CPnpException (USB status 0) when the system's enumeration fails for any reason other
// than the end of the list; the list is then empty.
bool EnumerateDevicePaths(const usbdk::Guid& interfaceClass, std::vector<std::wstring>& paths);
