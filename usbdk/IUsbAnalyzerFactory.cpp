/*
 * Defines the defaulted virtual destructor, the only member this interface implements itself.
 */
#include "usbdk/IUsbAnalyzerFactory.h"

namespace usbdk {

IUsbAnalyzerFactory::~IUsbAnalyzerFactory() = default;

} // namespace usbdk
