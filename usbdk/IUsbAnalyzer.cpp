/*
 * Defines the defaulted destructor out of line; it does not call StopRecording.
 */
#include "usbdk/IUsbAnalyzer.h"

namespace usbdk {

IUsbAnalyzer::~IUsbAnalyzer() = default;

} // namespace usbdk
