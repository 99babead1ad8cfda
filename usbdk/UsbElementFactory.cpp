/*
 * Turns a kind code into a new element by indexing a table of creation functions, one per class.
 * GetElementFactory hands out the single factory, which a static holder keeps alive with its own
 * reference.
 */
#include "usbdk/UsbElementFactory.h"

#include "usbdk/UsbElements.h"

namespace usbdk {

namespace {

template <class T>
UsbElement* New() {
    return new T;
}

// Kind code -> class, in code order.
using Maker = UsbElement* (*)();
// The position is the kind code, so entry 5 must stay the reset element; a missing entry would be
// a null pointer that Create calls.
constexpr Maker Makers[UsbElementKindCount] = {
    New<UsbPacketElement>,
    New<UsbStartOfFrameElement>,
    New<UsbTransactionElement>,
    New<UsbSplitTransactionElement>,
    New<UsbExtendedTransactionElement>,
    New<UsbResetElement>,
    New<UsbSuspendElement>,
    New<UsbKeepAliveElement>,
    New<UsbPowerElement>,
    New<UsbHighSpeedHandshakeElement>,
    New<UsbSingleEndedOneElement>,
};

// Owns the factory's first reference until the process ends.
struct FactoryHolder {
    FactoryHolder() : factory(new UsbElementFactory) { factory->AddRef(); }
    ~FactoryHolder() { factory->Release(); }
    FactoryHolder(const FactoryHolder&) = delete;
    FactoryHolder& operator=(const FactoryHolder&) = delete;
    UsbElementFactory* factory;
};

} // namespace

UsbElementFactory::~UsbElementFactory() = default;

UsbElement* UsbElementFactory::Create(std::uint32_t kind) {
    if (kind >= UsbElementKindCount) {
        return nullptr;
    }
    UsbElement* element = Makers[kind]();
    // A new object starts at count 0; this makes it 1, so the caller's single Release deletes it.
    element->AddRef();
    return element;
}

UsbElementFactory& GetElementFactory() {
    static FactoryHolder holder;
    return *holder.factory;
}

} // namespace usbdk
