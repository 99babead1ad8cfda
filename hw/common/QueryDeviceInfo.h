#pragma once

#include "hw/common/DeviceInfo.h"
#include "usbdk/Guid.h"

#include <string>

// Reads the DeviceInfo of the unit under devicePath through its control name "STDUSB":
// the device descriptor's ids and the serial, product and vendor strings (US English).
// Throws CPnpException, through the presence test, when the unit cannot be opened or its
// device descriptor cannot be read; a string that cannot be read is left empty.
void QueryDeviceInfo(const std::wstring& devicePath, DeviceInfo& info);
