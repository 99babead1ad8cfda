/*
 * Defines the defaulted destructor out of line; it does not delete next.
 */
#include "usbdk/ChainableUsbElementSink.h"

namespace usbdk {

ChainableUsbElementSink::~ChainableUsbElementSink() = default;

} // namespace usbdk
