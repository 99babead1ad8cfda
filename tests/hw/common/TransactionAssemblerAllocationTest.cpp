// Packets of up to four bytes are stored without touching the heap: the only allocations are the
// fresh elements that replace delivered ones, and once released elements are there to recycle,
// not even those.

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <vector>

#include "hw/common/TransactionAssembler.h"
#include "tests/hw/common/TransactionAssemblerRecorder.h"

namespace {
bool counting = false;
std::size_t allocations = 0;
} // namespace

void* operator new(std::size_t size) {
    if (counting) {
        ++allocations;
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

using namespace assembler_test;
using usbdk::UsbSpeed;
namespace Pid = usbdk::Pid;

namespace {

// Counts elements without allocating.
class CountingSink : public usbdk::IUsbElementSink {
public:
    void Start() override {}
    void OnElement(usbdk::UsbElement*) override { ++elements; }
    void Stop() override {}
    std::size_t elements = 0;
};

TEST(TransactionAssembler, ShortPacketsAllocateOnlyTheElementsThatReplaceDeliveredOnes) {
    const std::vector<Bytes> packets = {
        Sof(10),
        Token(Pid::In),
        Data(Pid::Data1, 1),
        Handshake(Pid::Ack),
        Token(Pid::In),
        Handshake(Pid::Nak),
        Split(),
        Token(Pid::In),
        Handshake(Pid::Nyet),
        Token(Pid::Ext),
        {Pid::Data0, 0x01, 0x02},
        Handshake(Pid::Ack),
        Sof(10),
        Token(Pid::Out),
        Data(Pid::Data0, 0),
        {0x00},
    };
    CountingSink sink;
    TransactionAssembler assembler;
    assembler.BeginRecording(&sink);

    for (int round = 0; round < 2; ++round) {
        for (const Bytes& packet : packets) {
            const std::size_t before = sink.elements;
            allocations = 0;
            counting = true;
            assembler.PutPacket(packet.data(), static_cast<std::uint32_t>(packet.size()), 0.0,
                                UsbSpeed::High);
            counting = false;
            EXPECT_LE(allocations, sink.elements - before) << "packet of PID " << int(packet[0]);
            // The second time round, every element takes the storage of one released before,
            // but for the SOFs: those of an unnumbered frame are all still held.
            if (round == 1 && packet[0] != Pid::Sof) {
                EXPECT_EQ(allocations, 0u) << "packet of PID " << int(packet[0]);
            }
        }
    }
    EXPECT_EQ(sink.elements, 16u);
    assembler.EndRecording();
}

} // namespace
