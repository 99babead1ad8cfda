/*
 * Fills in the microframe of elements after their delivery, through references held until then.
 */
#include "hw/common/UndeterminedSofList.h"

#include "usbdk/UsbStartOfFrameElement.h"

UndeterminedSofList::~UndeterminedSofList() {
    Clear();
}

void UndeterminedSofList::Add(usbdk::UsbStartOfFrameElement* sof) {
    sof->AddRef();
    entries_[count_++] = sof;
}

void UndeterminedSofList::Clear() {
    for (std::size_t i = 0; i < count_; ++i) {
        entries_[i]->Release();
        entries_[i] = nullptr;
    }
    count_ = 0;
}

void UndeterminedSofList::NumberAsFrameEnd() {
    for (std::size_t i = 0; i < count_; ++i) {
        // Counts back from the frame's end: three entries get 8 - 3 + 0 = 5, then 6 and 7.
        entries_[i]->microframe = static_cast<std::uint8_t>(Capacity - count_ + i);
    }
    Clear();
}
