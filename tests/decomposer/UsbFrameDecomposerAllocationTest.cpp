// Marking runs for every element at bus rate on the recording thread and must not allocate.
// This executable replaces the global allocation functions to count allocations made while
// OnElement, Decay and CopyCells run.

#include "DecomposerTestSupport.h"

#include "usbdk/UsbPid.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace {
// Both variables are per thread, so allocations on other threads never reach the count, and the
// ones a test makes while building its elements stay out until it raises the flag.
thread_local bool counting = false;
thread_local int allocations = 0;
} // namespace

void* operator new(std::size_t size) {
    if (counting) {
        ++allocations;
    }
    // malloc may return null for zero bytes, but operator new must return a non-null pointer, so
    // an empty request asks for one byte.
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
// The delete forms are replaced along with new because memory from malloc has to go back through
// free.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

using namespace decomposertest;

TEST(UsbFrameDecomposerAllocation, MarkingDecayAndCopyAllocateNothing) {
    UsbFrameDecomposer decomposer;
    auto sof = Make<usbdk::UsbStartOfFrameElement>(usbdk::UsbElementKind::StartOfFrame);
    sof->packet = Packet(usbdk::Pid::Sof, 3, 0.0);
    auto in = Transaction(Packet(usbdk::Pid::In, 3, AtCell(10.5)),
                          Packet(usbdk::Pid::Data0, 67, AtCell(40.5)),
                          Packet(usbdk::Pid::Ack, 1, AtCell(400.5)));
    auto split = Make<usbdk::UsbSplitTransactionElement>(usbdk::UsbElementKind::SplitTransaction);
    split->split = Packet(usbdk::Pid::Split, 4, AtCell(1000.5));
    split->token = Packet(usbdk::Pid::Out, 3, AtCell(1030.5));
    split->handshake = Packet(usbdk::Pid::Nak, 1, AtCell(1060.5));
    auto reset = Make<usbdk::UsbResetElement>(usbdk::UsbElementKind::Reset);
    Snapshot s;

    // Elements and snapshot exist by now, and the gtest checks run after the flag drops, so
    // neither adds to the count.
    counting = true;
    for (usbdk::UsbElement* element :
         {static_cast<usbdk::UsbElement*>(sof.get()), static_cast<usbdk::UsbElement*>(in.get()),
          static_cast<usbdk::UsbElement*>(split.get())}) {
        decomposer.OnElement(element);
    }
    decomposer.Decay();
    decomposer.CopyCells(s.in.data(), s.out.data(), s.nak.data());
    // Reset comes after the copy because it clears the cells; earlier, it would wipe the marks
    // checked below.
    decomposer.OnElement(reset.get());
    counting = false;

    EXPECT_EQ(allocations, 0);
    // A mark of 10 loses 10 / 25 + 3 = 3 in the decay step, leaving 7.
    EXPECT_EQ(s.in[10], 7); // the marking did happen
    EXPECT_EQ(s.nak[1000], 7);
}

} // namespace
