#include "usbdk/RefCount.h"

namespace usbdk {

RefCount::~RefCount() = default;

} // namespace usbdk
