#include "usbdk/UsbElement.h"

namespace usbdk {

UsbElement::~UsbElement() = default;

} // namespace usbdk
