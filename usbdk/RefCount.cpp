#include "usbdk/RefCount.h"

namespace usbdk {

RefCount::~RefCount() = default;

void RefCount::AddRef() {
    ++count_;
}

void RefCount::Release() {
    if (count_ == 0) {
        return;
    }
    if (--count_ == 0) {
        delete this;
    }
}

} // namespace usbdk
