#include "decomposer/UsbFrameDecomposer.h"

#include "usbdk/UsbElement.h"
#include "usbdk/UsbElementKind.h"
#include "usbdk/UsbPid.h"
#include "usbdk/UsbSplitTransactionElement.h"
#include "usbdk/UsbTransactionElement.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr std::int64_t LastCell = static_cast<std::int64_t>(UsbFrameDecomposer::CellCount) - 1;

struct SpeedGeometry {
    double period;         // seconds spanned by the CellCount cells
    std::uint32_t perByte; // cells covered by one byte time
};

SpeedGeometry GeometryOf(usbdk::UsbSpeed speed) {
    switch (speed) {
    case usbdk::UsbSpeed::Low:
    case usbdk::UsbSpeed::LowPre:
        return {0.001, 40};
    case usbdk::UsbSpeed::Full:
        return {0.001, 5};
    default: // high speed, and packets whose speed is not set
        return {0.000125, 1};
    }
}

// One decay step on every cell: v loses v / 25 + 3, and never falls below 0. Written on 16-bit
// values, with v / 25 as (v * 41) >> 10 (exact for 0..255), so that the loop vectorises.
void DecayCells(UsbFrameDecomposer::Cells& cells) {
    for (std::uint8_t& cell : cells) {
        const std::uint16_t v = cell;
        const std::uint16_t d = static_cast<std::uint16_t>(((v * 41u) >> 10) + 3u);
        cell = static_cast<std::uint8_t>(v > d ? v - d : 0);
    }
}

// Raises the cells [cell, stop) by 10, at most to 255 (a cell above 245 becomes 255). The
// compiler does not find the byte-wise saturating add in the plain loop (it widens every byte
// to 16 bits instead), so on x86-64 it is spelt out 16 cells at a time.
void RaiseCells(std::uint8_t* cell, std::uint8_t* const stop) {
#if defined(__SSE2__)
    const __m128i ten = _mm_set1_epi8(10);
    for (; stop - cell >= 16; cell += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cell));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cell), _mm_adds_epu8(v, ten));
    }
#endif
    for (; cell < stop; ++cell) {
        const unsigned raised = *cell + 10u;
        *cell = static_cast<std::uint8_t>(raised > 255u ? 255u : raised);
    }
}

bool IsPlainPid(const usbdk::UsbPacket& packet, std::uint8_t pid) {
    return packet.bytes.Length() > 0 && !packet.extended && packet.bytes[0] == pid;
}

} // namespace

UsbFrameDecomposer::UsbFrameDecomposer() {
    ResetLocked();
}

void UsbFrameDecomposer::Start() {
    std::lock_guard guard(lock_);
    ResetLocked();
}

void UsbFrameDecomposer::Stop() {}

void UsbFrameDecomposer::OnElement(usbdk::UsbElement* element) {
    if (element == nullptr) {
        return;
    }
    switch (element->GetKind()) {
    case usbdk::UsbElementKind::StartOfFrame:
    case usbdk::UsbElementKind::KeepAlive:
    case usbdk::UsbElementKind::Transaction:
    case usbdk::UsbElementKind::SplitTransaction:
    case usbdk::UsbElementKind::Reset:
        if (!batchLocked_ && usbdk::ElementBatch::Join(*this)) {
            lock_.lock(); // until the batch closes
            batchLocked_ = true;
        }
        if (batchLocked_) {
            MarkLocked(*element);
        } else {
            std::lock_guard guard(lock_);
            MarkLocked(*element);
        }
        break;
    default:
        break;
    }
    if (next != nullptr) {
        next->OnElement(element);
    }
}

void UsbFrameDecomposer::CloseBatch() {
    if (batchLocked_) {
        batchLocked_ = false;
        lock_.unlock();
    }
}

void UsbFrameDecomposer::MarkLocked(const usbdk::UsbElement& element) {
    switch (element.GetKind()) {
    case usbdk::UsbElementKind::StartOfFrame:
    case usbdk::UsbElementKind::KeepAlive:
        frameStart = element.GetTime();
        break;
    case usbdk::UsbElementKind::Transaction: {
        const auto& t = static_cast<const usbdk::UsbTransactionElement&>(element);
        const usbdk::UsbPacket* packets[] = {&t.token, &t.data, &t.handshake};
        MarkTransactionLocked(packets, 3, t.token, t.handshake);
        break;
    }
    case usbdk::UsbElementKind::SplitTransaction: {
        const auto& s = static_cast<const usbdk::UsbSplitTransactionElement&>(element);
        const usbdk::UsbPacket* packets[] = {&s.split, &s.token, &s.data, &s.handshake};
        MarkTransactionLocked(packets, 4, s.token, s.handshake);
        break;
    }
    case usbdk::UsbElementKind::Reset:
        ResetLocked();
        break;
    default:
        break;
    }
}

void UsbFrameDecomposer::Decay() {
    std::lock_guard guard(lock_);
    DecayCells(inCells);
    DecayCells(outCells);
    DecayCells(nakCells);
}

void UsbFrameDecomposer::CopyCells(std::uint8_t* inBuffer, std::uint8_t* outBuffer,
                                   std::uint8_t* nakBuffer) {
    std::lock_guard guard(lock_);
    std::memcpy(inBuffer, inCells.data(), CellCount);
    std::memcpy(outBuffer, outCells.data(), CellCount);
    std::memcpy(nakBuffer, nakCells.data(), CellCount);
}

double UsbFrameDecomposer::GetFrameStart() {
    std::lock_guard guard(lock_);
    return frameStart;
}

double UsbFrameDecomposer::GetFramePeriod() {
    std::lock_guard guard(lock_);
    return framePeriod;
}

void UsbFrameDecomposer::ResetLocked() {
    inCells.fill(0);
    outCells.fill(0);
    nakCells.fill(0);
    frameStart = 0.0;
    framePeriod = 0.001;
}

void UsbFrameDecomposer::MarkTransactionLocked(const usbdk::UsbPacket* const* packets,
                                               std::size_t count, const usbdk::UsbPacket& token,
                                               const usbdk::UsbPacket& handshake) {
    Cells& cells = IsPlainPid(handshake, usbdk::Pid::Nak) ? nakCells
                   : IsPlainPid(token, usbdk::Pid::In)    ? inCells
                                                          : outCells;
    for (std::size_t i = 0; i < count; ++i) {
        MarkPacketLocked(*packets[i], cells);
    }
}

void UsbFrameDecomposer::MarkPacketLocked(const usbdk::UsbPacket& packet, Cells& cells) {
    const std::uint32_t length = packet.bytes.Length();
    if (length == 0) {
        return;
    }
    const SpeedGeometry geometry = GeometryOf(packet.speed);
    framePeriod = geometry.period;
    const std::int64_t count =
        (static_cast<std::int64_t>(length) + 1) * static_cast<std::int64_t>(geometry.perByte);

    // The offset in cells of the packet's start within the current frame. A packet far from
    // frameStart (minutes after a reset, or an unset time) gives an offset no integer type can
    // hold: such a packet covers no cell and is skipped before the offset is converted.
    const double offset = ((packet.time - frameStart) * 7500.0) / geometry.period;
    if (!(offset < static_cast<double>(CellCount) && offset > -static_cast<double>(count))) {
        return;
    }
    const auto first = static_cast<std::int64_t>(offset); // truncates toward zero
    const std::int64_t begin = std::max<std::int64_t>(first, 0);
    const std::int64_t end = std::min<std::int64_t>(first + count - 1, LastCell);
    RaiseCells(cells.data() + begin, cells.data() + end + 1);
}
