/*
 * Defines the virtual destructor that lets an owner delete a sink through this interface.
 */
#include "usbdk/IUsbElementSink.h"

namespace usbdk {

IUsbElementSink::~IUsbElementSink() = default;

} // namespace usbdk
