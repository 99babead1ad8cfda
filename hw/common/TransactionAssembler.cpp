/*
 * Sorts captured packets by category and collects them in three pending elements: plain, split and
 * extended-token transaction. Put picks the handler, which fills a free slot of a pending element
 * or first flushes what no longer fits. A handshake completes its element, so it is delivered at
 * once; an element without one waits for a later packet that forces a flush, or for Flush or
 * EndRecording. Start-of-frame packets are delivered immediately, and those with an unknown
 * microframe also stay in a list that numbers them later. BeginRecording must set the sink before
 * the first packet arrives.
 */
#include "hw/common/TransactionAssembler.h"

#include <utility>

#include "usbdk/PacketBuilders.h"
#include "usbdk/UsbElementFactory.h"
#include "usbdk/UsbExtendedTransactionElement.h"
#include "usbdk/UsbPacketElement.h"
#include "usbdk/UsbPid.h"
#include "usbdk/UsbSplitTransactionElement.h"
#include "usbdk/UsbStartOfFrameElement.h"
#include "usbdk/UsbTransactionElement.h"

using namespace usbdk;

namespace {

// fn() of a SOF packet that has no bytes.
constexpr std::uint16_t NoFrameNumber = 0xFFFF;

constexpr std::uint8_t MicroframeRepeated = UsbStartOfFrameElement::MicroframeRepeated;
constexpr std::uint8_t MicroframeFullSpeed = UsbStartOfFrameElement::MicroframeFullSpeed;
constexpr std::uint8_t MicroframeUndetermined = UsbStartOfFrameElement::MicroframeUndetermined;

bool Present(const UsbPacket& packet) {
    return packet.IsPresent();
}

std::uint16_t FrameNumberOf(const UsbPacket& packet) {
    return Present(packet) ? packet.FrameNumber() : NoFrameNumber;
}

// The cast is unchecked: Element must be the class the factory makes for kind. The caller owns the
// returned reference and has to release it or pass it to Deliver.
template <typename Element>
Element* CreateElement(UsbElementKind kind) {
    return static_cast<Element*>(GetElementFactory().Create(kind));
}

bool IsEmpty(const UsbSplitTransactionElement& split) {
    return !Present(split.split) && !Present(split.token) && !Present(split.data) &&
           !Present(split.handshake);
}

} // namespace

// From here on the three pending pointers always refer to an element, possibly an empty one, so
// the handlers use them without a null test.
TransactionAssembler::TransactionAssembler()
    : pendingTransaction_(CreateElement<UsbTransactionElement>(UsbElementKind::Transaction)),
      pendingSplit_(CreateElement<UsbSplitTransactionElement>(UsbElementKind::SplitTransaction)),
      pendingExtended_(
          CreateElement<UsbExtendedTransactionElement>(UsbElementKind::ExtendedTransaction)) {}

// Pending elements are dropped here, not delivered; only Flush or EndRecording hands them to the
// sink.
TransactionAssembler::~TransactionAssembler() {
    pendingTransaction_->Release();
    pendingSplit_->Release();
    pendingExtended_->Release();
}

void TransactionAssembler::BeginRecording(IUsbElementSink* sink) {
    sink_ = sink;
    // Whatever an unfinished earlier recording left pending does not belong to this one.
    auto* transaction = CreateElement<UsbTransactionElement>(UsbElementKind::Transaction);
    // The replacement is created before the old element is released, so a creation that throws
    // leaves the member pointing at a live element.
    pendingTransaction_->Release();
    pendingTransaction_ = transaction;
    auto* split = CreateElement<UsbSplitTransactionElement>(UsbElementKind::SplitTransaction);
    pendingSplit_->Release();
    pendingSplit_ = split;
    if (!pendingExtended_->IsEmpty()) {
        auto* extended =
            CreateElement<UsbExtendedTransactionElement>(UsbElementKind::ExtendedTransaction);
        pendingExtended_->Release();
        pendingExtended_ = extended;
    }
    // A preamble that ended the earlier recording would otherwise turn the first packet of this
    // one into a low-speed packet.
    preSeen_ = false;
    undeterminedSofs_.Clear();
    // An empty previous packet turns off the sequence checks for the first SOF, which has nothing
    // to be compared with.
    previousSof_.packet = UsbPacket();
}

void TransactionAssembler::PutPacket(const std::uint8_t* bytes, std::uint32_t length, double time,
                                     UsbSpeed speed) {
    if (bytes == nullptr || length == 0) {
        return;
    }
    Put(PacketBytes(bytes, length), time, speed);
}

// Needs no test for emptiness: the PID alone gives Put the one byte it reads.
void TransactionAssembler::PutPacket(std::uint8_t pid, const std::uint8_t* rest,
                                     std::uint32_t restLength, double time, UsbSpeed speed) {
    Put(PacketBytes(pid, rest, restLength), time, speed);
}

void TransactionAssembler::Put(PacketBytes&& bytes, double time, UsbSpeed speed) {
    // The preamble covers exactly one packet. Because the speed is replaced before the test below,
    // a second 0x3C right after the first is handled as a low-speed packet and not as another
    // preamble.
    if (preSeen_) {
        preSeen_ = false;
        speed = UsbSpeed::LowPre;
    }
    if (bytes[0] == Pid::Pre && speed == UsbSpeed::Full) {
        // At full speed 0x3C announces that the next packet travels at low speed.
        preSeen_ = true;
        return;
    }
    // An extended token carries the same PID as DATA0, so only its position right after the EXT
    // token tells them apart. This has to be worked out before bytes is moved into the packet.
    const bool extended = Present(pendingExtended_->token) &&
                          !Present(pendingExtended_->extendedToken) &&
                          !Present(pendingExtended_->handshake) && bytes[0] == Pid::Data0;
    UsbPacket packet(std::move(bytes), time, speed);
    packet.extended = extended;
    switch (packet.Category()) {
    case PacketCategory::Sof:
        OnSof(std::move(packet));
        break;
    case PacketCategory::Token:
        OnToken(std::move(packet));
        break;
    case PacketCategory::Data:
        OnData(std::move(packet));
        break;
    case PacketCategory::Handshake:
        OnHandshake(std::move(packet));
        break;
    case PacketCategory::Split:
        OnSplit(std::move(packet));
        break;
    case PacketCategory::ExtendedToken:
        OnExtendedToken(std::move(packet));
        break;
    default:
        OnInvalid(std::move(packet));
        break;
    }
}

void TransactionAssembler::Flush() {
    FlushTransaction();
    FlushSplit();
    FlushExtended();
}

void TransactionAssembler::EndRecording() {
    Flush();
    undeterminedSofs_.NumberAsFrameEnd();
}

// Takes over the caller's reference, so the caller must not touch the element afterwards unless it
// holds another one.
void TransactionAssembler::Deliver(UsbElement* element) {
    // The reference is dropped even when the sink throws (an allocation failure on its side).
    struct ReleaseOnExit {
        UsbElement* element;
        ~ReleaseOnExit() { element->Release(); }
    } release{element};
    sink_->OnElement(element);
}

void TransactionAssembler::FlushTransaction() {
    if (pendingTransaction_->IsEmpty()) {
        return;
    }
    auto* fresh = CreateElement<UsbTransactionElement>(UsbElementKind::Transaction);
    // The fresh element is in place before the sink is called: if the sink throws, the old element
    // is no longer pending and cannot be delivered twice.
    Deliver(std::exchange(pendingTransaction_, fresh));
}

void TransactionAssembler::FlushSplit() {
    if (IsEmpty(*pendingSplit_)) {
        return;
    }
    auto* fresh = CreateElement<UsbSplitTransactionElement>(UsbElementKind::SplitTransaction);
    Deliver(std::exchange(pendingSplit_, fresh));
}

void TransactionAssembler::FlushExtended() {
    if (pendingExtended_->IsEmpty()) {
        return;
    }
    auto* fresh = CreateElement<UsbExtendedTransactionElement>(UsbElementKind::ExtendedTransaction);
    Deliver(std::exchange(pendingExtended_, fresh));
}

void TransactionAssembler::OnToken(UsbPacket&& packet) {
    if (packet.bytes[0] == Pid::Ext) {
        Flush();
        pendingExtended_->token = std::move(packet);
        return;
    }
    UsbSplitTransactionElement& split = *pendingSplit_;
    // Only a bare split takes the token. In the sequence SPLIT, IN, IN the first IN joins the
    // split; the second flushes it and starts a plain transaction.
    if (Present(split.split) && !Present(split.token) && !Present(split.data) &&
        !Present(split.handshake)) {
        split.token = std::move(packet);
        return;
    }
    Flush();
    pendingTransaction_->token = std::move(packet);
}

void TransactionAssembler::OnData(UsbPacket&& packet) {
    UsbSplitTransactionElement& split = *pendingSplit_;
    if (!IsEmpty(split)) {
        // A split accepts data even when its token was not captured. Once it has data, the next
        // data packet starts a plain transaction without a token.
        if ((Present(split.split) || Present(split.token)) && !Present(split.data) &&
            !Present(split.handshake)) {
            split.data = std::move(packet);
        } else {
            Flush();
            pendingTransaction_->data = std::move(packet);
        }
        return;
    }
    // An extended-token transaction has no data stage: a data packet ends it, so that it is
    // delivered before the data packet that follows it on the bus.
    if (!pendingExtended_->IsEmpty() || Present(pendingTransaction_->data) ||
        Present(pendingTransaction_->handshake)) {
        Flush();
    }
    // Stays pending after this, since a handshake may follow; a transfer without one, such as an
    // isochronous one, is delivered when a later packet flushes it.
    pendingTransaction_->data = std::move(packet);
}

void TransactionAssembler::OnHandshake(UsbPacket&& packet) {
    if (!IsEmpty(*pendingSplit_)) {
        if (!Present(pendingSplit_->handshake)) {
            pendingSplit_->handshake = std::move(packet);
        } else {
            Flush();
            pendingTransaction_->handshake = std::move(packet);
        }
    } else if (!pendingExtended_->IsEmpty()) {
        if (!Present(pendingExtended_->handshake)) {
            pendingExtended_->handshake = std::move(packet);
        } else {
            Flush();
            pendingTransaction_->handshake = std::move(packet);
        }
    } else {
        if (Present(pendingTransaction_->handshake)) {
            Flush();
        }
        pendingTransaction_->handshake = std::move(packet);
    }
    // Nothing can follow a handshake in its transaction, so it goes out now. A stray handshake is
    // thus delivered as a transaction of its own.
    Flush();
}

void TransactionAssembler::OnSplit(UsbPacket&& packet) {
    Flush();
    pendingSplit_->split = std::move(packet);
}

void TransactionAssembler::OnExtendedToken(UsbPacket&& packet) {
    if (Present(pendingExtended_->extendedToken)) {
        Flush();
    }
    pendingExtended_->extendedToken = std::move(packet);
}

// Flushes first so that the packets captured earlier reach the sink before this one, which is
// delivered alone.
void TransactionAssembler::OnInvalid(UsbPacket&& packet) {
    Flush();
    auto* element = CreateElement<UsbPacketElement>(UsbElementKind::Packet);
    element->packet = std::move(packet);
    Deliver(element);
}

// At high speed a frame has eight SOFs with the same frame number and none carries its microframe,
// so it is derived from the previous SOF. At full speed there is one SOF per frame.
void TransactionAssembler::OnSof(UsbPacket&& packet) {
    Flush();
    auto* sof = CreateElement<UsbStartOfFrameElement>(UsbElementKind::StartOfFrame);
    sof->packet = std::move(packet);
    const UsbPacket& current = sof->packet;
    const std::uint16_t cf = FrameNumberOf(current);
    if (current.speed == UsbSpeed::Full) {
        sof->microframe = MicroframeFullSpeed;
    }

    if (Present(previousSof_.packet)) {
        const std::uint8_t pm = previousSof_.microframe;
        const std::uint16_t pf = FrameNumberOf(previousSof_.packet);
        // Frame numbers have 11 bits, so 2047 is followed by 0; likewise microframe 7 is followed
        // by 0.
        const std::uint16_t nf = (pf + 1) & 0x7FF;
        const std::uint8_t nm = (pm + 1) & 7;
        if ((sof->microframe == MicroframeFullSpeed) != (pm == MicroframeFullSpeed)) {
            sof->sequenceError = true; // the speed changed between two SOFs
        }
        if (sof->microframe == MicroframeFullSpeed) {
            if (cf != nf) {
                sof->sequenceError = true;
            }
        } else {
            if (cf == pf && pm < MicroframeRepeated) {
                // The second SOF of a frame whose first one was numbered: the frame before
                // it has ended, so its undetermined SOFs were its last microframes.
                undeterminedSofs_.NumberAsFrameEnd();
                // Microframe 3 is followed by 4; after 7 this is a ninth SOF in the frame, which
                // has no number left.
                if (pm < 7) {
                    sof->microframe = pm + 1;
                } else {
                    sof->microframe = MicroframeRepeated;
                    sof->sequenceError = true;
                }
            } else if (cf == pf && pm == MicroframeRepeated) {
                // Every further SOF of a frame that already had more than eight is one too many.
                sof->microframe = MicroframeRepeated;
                sof->sequenceError = true;
            } else if (cf != pf && cf == nf) {
                // The next frame starts at 0 even if the last one was cut short. From frame 100,
                // microframe 5, to frame 101 the result is 0, and the order check below sets the
                // sequence error.
                sof->microframe = 0;
            }
            // Microframe 0 must follow a 7 or an unknown one in the preceding frame; any other
            // must stay in the same frame and be the next number or still unknown. A jump from
            // frame 100 to 105 fails this.
            const bool inOrder = sof->microframe == 0
                                     ? cf == nf && (pm == 7 || pm == MicroframeUndetermined)
                                     : cf == pf && (sof->microframe == nm ||
                                                    sof->microframe == MicroframeUndetermined);
            if (!inOrder) {
                sof->sequenceError = true;
            }
        }
    }

    if (sof->microframe == MicroframeUndetermined) {
        // The held SOFs belong to another frame and their distance to its end is unknown, so they
        // keep their undetermined microframe.
        if (!undeterminedSofs_.IsEmpty() &&
            FrameNumberOf(undeterminedSofs_.Newest().packet) != cf) {
            undeterminedSofs_.Clear();
            sof->sequenceError = true;
            undeterminedSofs_.Add(sof);
        } else if (undeterminedSofs_.IsFull()) {
            // A ninth SOF of one frame: the eight held can no longer be matched to microframes,
            // and the list has no room for another.
            undeterminedSofs_.Clear();
            sof->microframe = MicroframeRepeated;
            sof->sequenceError = true;
        } else {
            undeterminedSofs_.Add(sof);
        }
    }

    // Copied before Deliver, which gives up this function's reference to sof.
    previousSof_.packet = sof->packet;
    previousSof_.microframe = sof->microframe;
    previousSof_.sequenceError = sof->sequenceError;
    Deliver(sof);
}
