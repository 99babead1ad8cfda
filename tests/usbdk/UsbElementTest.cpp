/*
 * Checks the elements made by the factory: their kinds and classes, their defaults, where each
 * takes its time from, and that setters copy packets. Create hands the caller one reference, which
 * ElementRef gives back at the end of its scope, even when an assertion leaves the test early.
 * Plain and extended transactions take the time of their first present packet, a split transaction
 * that of its split packet alone, and the other kinds a single stored time or packet.
 */
#include "usbdk/UsbElements.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "usbdk/PacketBuilders.h"
#include "usbdk/UsbPid.h"

namespace usbdk {
namespace {

// The largest finite double marks a time that was not set. Comparing it with == works because the
// value is stored and returned, not computed.
constexpr double Unset = 1.7976931348623157e308;

// Releases the factory's reference when a test ends.
struct ElementRef {
    explicit ElementRef(UsbElement* e) : element(e) {}
    ~ElementRef() {
        // Create returns null for an unknown kind, so the wrapper has to accept null.
        if (element != nullptr) {
            element->Release();
        }
    }
    // A copy would release the same reference twice.
    ElementRef(const ElementRef&) = delete;
    ElementRef& operator=(const ElementRef&) = delete;
    template <class T>
    T* As() const {
        // Null when the element is of another class. The pointer is borrowed and must not be used
        // after this ElementRef is gone.
        return dynamic_cast<T*>(element);
    }
    UsbElement* element;
};

UsbPacket PacketAt(double time) {
    return UsbPacket(MakeHandshakePacket(Pid::Ack), time, UsbSpeed::Full);
}

TEST(UsbElementTest, FactoryCreatesEachKindWithCountOne) {
    UsbElementFactory& factory = GetElementFactory();
    // There is one shared factory, so two calls must give the same address.
    EXPECT_EQ(&factory, &GetElementFactory());
    for (std::uint32_t kind = 0; kind <= 10; ++kind) {
        ElementRef e(factory.Create(kind));
        ASSERT_NE(e.element, nullptr) << kind;
        EXPECT_EQ(static_cast<std::uint32_t>(e.element->GetKind()), kind);
        EXPECT_EQ(e.element->GetRefCount(), 1);
        EXPECT_EQ(e.element->GetTime(), Unset) << kind;
    }
    // 11 is the first value past the known kinds. The last two would be negative as signed 32-bit
    // numbers, so an upper limit tested on a signed value would let them through.
    for (std::uint32_t kind : {11u, 12u, 0x80000000u, 0xFFFFFFFFu}) {
        EXPECT_EQ(factory.Create(kind), nullptr) << kind;
    }
}

TEST(UsbElementTest, ClassesMatchTheirKinds) {
    UsbElementFactory& f = GetElementFactory();
    // Each temporary ElementRef lives until its comparison is done, so the cast works on a live
    // element, which is then released.
    EXPECT_NE(ElementRef(f.Create(UsbElementKind::Packet)).As<UsbPacketElement>(), nullptr);
    EXPECT_NE(ElementRef(f.Create(UsbElementKind::StartOfFrame)).As<UsbStartOfFrameElement>(),
              nullptr);
    EXPECT_NE(ElementRef(f.Create(UsbElementKind::Transaction)).As<UsbTransactionElement>(),
              nullptr);
    EXPECT_NE(
        ElementRef(f.Create(UsbElementKind::SplitTransaction)).As<UsbSplitTransactionElement>(),
        nullptr);
    EXPECT_NE(ElementRef(f.Create(UsbElementKind::ExtendedTransaction))
                  .As<UsbExtendedTransactionElement>(),
              nullptr);
    EXPECT_NE(ElementRef(f.Create(UsbElementKind::Reset)).As<UsbResetElement>(), nullptr);
    EXPECT_NE(ElementRef(f.Create(UsbElementKind::Suspend)).As<UsbSuspendElement>(), nullptr);
    EXPECT_NE(ElementRef(f.Create(UsbElementKind::KeepAlive)).As<UsbKeepAliveElement>(), nullptr);
    EXPECT_NE(ElementRef(f.Create(UsbElementKind::Power)).As<UsbPowerElement>(), nullptr);
    EXPECT_NE(
        ElementRef(f.Create(UsbElementKind::HighSpeedHandshake)).As<UsbHighSpeedHandshakeElement>(),
        nullptr);
    EXPECT_NE(ElementRef(f.Create(UsbElementKind::SingleEndedOne)).As<UsbSingleEndedOneElement>(),
              nullptr);
}

TEST(UsbElementTest, Defaults) {
    UsbElementFactory& f = GetElementFactory();
    ElementRef sof(f.Create(UsbElementKind::StartOfFrame));
    // Microframes run from 0 to 7, so 0 could not mark a number that nobody has set; 255 lies
    // outside that range.
    EXPECT_EQ(sof.As<UsbStartOfFrameElement>()->microframe, 255);
    EXPECT_FALSE(sof.As<UsbStartOfFrameElement>()->sequenceError);
    EXPECT_EQ(sof.As<UsbStartOfFrameElement>()->packet.speed, UsbSpeed::NotSet);
    ElementRef power(f.Create(UsbElementKind::Power));
    EXPECT_EQ(power.As<UsbPowerElement>()->state, 255);
    ElementRef handshake(f.Create(UsbElementKind::HighSpeedHandshake));
    EXPECT_EQ(handshake.As<UsbHighSpeedHandshakeElement>()->result, 255);
    for (UsbElementKind kind : {UsbElementKind::Reset, UsbElementKind::Suspend}) {
        ElementRef period(f.Create(kind));
        EXPECT_EQ(period.element->GetTime(), Unset);
        const double duration = kind == UsbElementKind::Reset
                                    ? period.As<UsbResetElement>()->duration
                                    : period.As<UsbSuspendElement>()->duration;
        EXPECT_EQ(duration, Unset);
    }
    ElementRef transaction(f.Create(UsbElementKind::Transaction));
    EXPECT_TRUE(transaction.As<UsbTransactionElement>()->IsEmpty());
    EXPECT_EQ(transaction.As<UsbTransactionElement>()->handshake.speed, UsbSpeed::NotSet);
}

// Which packets are present (token, middle, handshake) and the time GetTime must return;
// the packets are stamped 1, 2 and 3 seconds.
struct PresenceCase {
    bool token;
    // The second packet on the bus: the data of a plain transaction, the extended token of an
    // extended one.
    bool middle;
    bool handshake;
    double expected;
};

// With token absent and the other two present the answer is 2.0; with all three absent it is
// Unset.
constexpr PresenceCase PresenceCases[] = {
    {false, false, false, Unset}, {false, false, true, 3.0}, {true, false, true, 1.0},
    {false, true, true, 2.0},     {true, true, true, 1.0},   {false, true, false, 2.0},
};

TEST(UsbElementTest, TransactionTimeIsFirstPresentPacket) {
    for (const PresenceCase& c : PresenceCases) {
        ElementRef t(GetElementFactory().Create(UsbElementKind::Transaction));
        ElementRef x(GetElementFactory().Create(UsbElementKind::ExtendedTransaction));
        auto* transaction = t.As<UsbTransactionElement>();
        auto* extended = x.As<UsbExtendedTransactionElement>();
        // An absent packet keeps a time of its own; it must not be used.
        UsbPacket absent;
        // Lower than 1, 2 and 3, so a GetTime that took the smallest stamp without testing for
        // presence would return 0.5 and fail.
        absent.time = 0.5;
        transaction->SetToken(c.token ? PacketAt(1.0) : absent);
        transaction->SetData(c.middle ? PacketAt(2.0) : absent);
        transaction->SetHandshake(c.handshake ? PacketAt(3.0) : absent);
        extended->SetToken(c.token ? PacketAt(1.0) : absent);
        extended->SetExtendedToken(c.middle ? PacketAt(2.0) : absent);
        extended->SetHandshake(c.handshake ? PacketAt(3.0) : absent);
        EXPECT_EQ(transaction->GetTime(), c.expected);
        EXPECT_EQ(extended->GetTime(), c.expected);
        // One present packet, even a lone handshake, is enough to make a transaction not empty.
        const bool empty = !c.token && !c.middle && !c.handshake;
        EXPECT_EQ(transaction->IsEmpty(), empty);
        EXPECT_EQ(extended->IsEmpty(), empty);
    }
}

TEST(UsbElementTest, SplitTimeIsTheSplitPacketsTimeEvenWhenAbsent) {
    ElementRef e(GetElementFactory().Create(UsbElementKind::SplitTransaction));
    auto* split = e.As<UsbSplitTransactionElement>();
    split->SetToken(PacketAt(1.0));
    split->SetData(PacketAt(2.0));
    split->SetHandshake(PacketAt(3.0));
    // Three packets are present, yet the time stays unset: there is no fallback to the token as in
    // a plain transaction.
    EXPECT_EQ(split->GetTime(), Unset);
    split->SetSplit(PacketAt(0.75));
    EXPECT_EQ(split->GetTime(), 0.75);
}

TEST(UsbElementTest, SingleTimeKindsReturnTheirTime) {
    UsbElementFactory& f = GetElementFactory();
    ElementRef reset(f.Create(UsbElementKind::Reset));
    reset.As<UsbResetElement>()->SetTime(1.0);
    ElementRef suspend(f.Create(UsbElementKind::Suspend));
    suspend.As<UsbSuspendElement>()->SetTime(2.0);
    ElementRef keepAlive(f.Create(UsbElementKind::KeepAlive));
    keepAlive.As<UsbKeepAliveElement>()->SetTime(3.0);
    ElementRef power(f.Create(UsbElementKind::Power));
    power.As<UsbPowerElement>()->SetTime(4.0);
    ElementRef hs(f.Create(UsbElementKind::HighSpeedHandshake));
    hs.As<UsbHighSpeedHandshakeElement>()->SetTime(5.0);
    ElementRef se1(f.Create(UsbElementKind::SingleEndedOne));
    se1.As<UsbSingleEndedOneElement>()->SetTime(6.0);
    ElementRef packet(f.Create(UsbElementKind::Packet));
    // This element and the next have no time set directly; they must return the time of the packet
    // they hold.
    packet.As<UsbPacketElement>()->SetPacket(PacketAt(7.0));
    ElementRef sof(f.Create(UsbElementKind::StartOfFrame));
    sof.As<UsbStartOfFrameElement>()->SetPacket(PacketAt(8.0));
    // Position i must hold the element stamped i + 1, so a new entry has to keep this order and
    // raise the loop bound of 8.
    const ElementRef* all[] = {&reset, &suspend, &keepAlive, &power, &hs, &se1, &packet, &sof};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(all[i]->element->GetTime(), i + 1.0);
    }
}

TEST(UsbElementTest, SettingASlotCopiesThePacket) {
    ElementRef e(GetElementFactory().Create(UsbElementKind::Transaction));
    // Six bytes do not fit in the four that PacketBytes keeps inline, so a shallow copy would
    // share the heap block and show the 0xEE written below.
    const std::uint8_t payload[] = {1, 2, 3, 4, 5, 6};
    UsbPacket data = CreatePacket(payload, sizeof payload, 0.5, UsbSpeed::High, true);
    e.As<UsbTransactionElement>()->SetData(data);
    data.bytes.Data()[0] = 0xEE;
    const UsbPacket& stored = e.As<UsbTransactionElement>()->GetData();
    EXPECT_EQ(stored.bytes[0], 1);
    EXPECT_EQ(stored.time, 0.5);
    EXPECT_EQ(stored.speed, UsbSpeed::High);
    EXPECT_TRUE(stored.extended);
}

TEST(UsbElementTest, AddRefThenTwoReleases) {
    UsbElement* e = GetElementFactory().Create(UsbElementKind::Transaction);
    e->AddRef();
    // Takes the count from 2 to 1; the element must survive, since the next line reads it.
    e->Release();
    EXPECT_EQ(e->GetRefCount(), 1);
    e->Release(); // destroyed here; the sanitizer build reports a leak otherwise
}

} // namespace
} // namespace usbdk
