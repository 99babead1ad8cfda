#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace usbdk {
class UsbStartOfFrameElement;
}

// The delivered high-speed SOF elements whose microframe is not known yet, oldest first.
// Holds one reference on each entry; used by TransactionAssembler on the recording thread.
class UndeterminedSofList {
public:
    static constexpr std::size_t Capacity = 8;

    UndeterminedSofList() = default;
    ~UndeterminedSofList();
    UndeterminedSofList(const UndeterminedSofList&) = delete;
    UndeterminedSofList& operator=(const UndeterminedSofList&) = delete;

    bool IsEmpty() const { return count_ == 0; }
    bool IsFull() const { return count_ == Capacity; }
    std::size_t Size() const { return count_; }
    // The most recently added entry; the list must not be empty.
    const usbdk::UsbStartOfFrameElement& Newest() const { return *entries_[count_ - 1]; }

    // Takes a reference of its own on sof; the list must not be full.
    void Add(usbdk::UsbStartOfFrameElement* sof);
    // Drops every reference without touching the elements.
    void Clear();
    // Numbers the entries as the last microframes of their frame (newest 7, the one before 6,
    // ...), then drops every reference.
    void NumberAsFrameEnd();

private:
    std::array<usbdk::UsbStartOfFrameElement*, Capacity> entries_{};
    std::size_t count_ = 0;
};
