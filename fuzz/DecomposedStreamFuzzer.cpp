// Arbitrary capture streams driven through the whole recording path into the frame
// decomposer: family decoder -> TransactionAssembler -> UsbFrameDecomposer, with the view's
// Decay and CopyCells in between, as the GUI thread calls them. After every element the
// arrays are compared with their copy from before it:
//   - a transaction or split transaction changes one array only, each cell by at most four
//     marks (+10, saturating at 255), and no more cells than its packets' bus bytes cover;
//   - a reset clears every cell and frameStart; a start-of-frame or keep-alive moves
//     frameStart to its time and changes no cell; any other element changes nothing;
//   - a decay lowers every nonzero cell by 3 to 13, to no less than 0, and keeps 0 at 0.
//
// Input: byte 0 seeds the transfer sizes (0 to 64 bytes) and after which transfers Decay runs
// (about one in 16, and once at the end); the rest is the stream, given to every family's
// decoder alike.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "decomposer/UsbFrameDecomposer.h"
#include "fuzz/TransferFeed.h"
#include "hw/common/StopCaptureSender.h"
#include "hw/common/TransactionAssembler.h"
#include "hw/kestrel/KestrelA1StreamDecoder.h"
#include "hw/meridian/MeridianB2StreamDecoder.h"
#include "hw/meridian/MeridianB6StreamDecoder.h"
#include "usbdk/IUsbElementSink.h"
#include "usbdk/UsbElements.h"

namespace {

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

using Cells = UsbFrameDecomposer::Cells;

struct Snapshot {
    std::array<Cells, 3> arrays; // in, out, nak
    double frameStart = 0.0;
};

void Take(UsbFrameDecomposer& decomposer, Snapshot& s) {
    decomposer.CopyCells(s.arrays[0].data(), s.arrays[1].data(), s.arrays[2].data());
    s.frameStart = decomposer.GetFrameStart();
}

// The arrays are compared in blocks with memcmp, and cell by cell only inside blocks that
// differ: a cell-by-cell pass over 22 500 instrumented cells per element would make the
// target too slow to explore anything.
constexpr std::size_t BlockSize = 250;
static_assert(UsbFrameDecomposer::CellCount % BlockSize == 0);
constexpr std::uint8_t ZeroBlock[BlockSize] = {};

bool SameBlock(const std::uint8_t* a, const std::uint8_t* b) {
    return std::memcmp(a, b, BlockSize) == 0;
}

bool AllZero(const Cells& cells) {
    for (std::size_t at = 0; at < cells.size(); at += BlockSize) {
        if (!SameBlock(cells.data() + at, ZeroBlock)) {
            return false;
        }
    }
    return true;
}

bool Same(const std::array<Cells, 3>& a, const std::array<Cells, 3>& b) {
    return std::memcmp(a.data(), b.data(), sizeof a) == 0;
}

// Calls check(v, w) for every cell of each block in which `before` and `after` differ.
template <class Check>
void ForChangedCells(const Cells& before, const Cells& after, Check check) {
    for (std::size_t at = 0; at < before.size(); at += BlockSize) {
        if (SameBlock(before.data() + at, after.data() + at)) {
            continue;
        }
        for (std::size_t i = at; i < at + BlockSize; ++i) {
            check(before[i], after[i]);
        }
    }
}

std::uint8_t Mark(std::uint8_t v) {
    return v > 245 ? 255 : static_cast<std::uint8_t>(v + 10);
}

// Cells one bus byte covers at the packet's speed: 40 at low speed, 5 at full, 1 otherwise.
std::size_t CellsCovered(const usbdk::UsbPacket& packet) {
    const std::size_t length = packet.bytes.Length();
    if (length == 0) {
        return 0;
    }
    switch (packet.speed) {
    case usbdk::UsbSpeed::Low:
    case usbdk::UsbSpeed::LowPre:
        return (length + 1) * 40;
    case usbdk::UsbSpeed::Full:
        return (length + 1) * 5;
    default:
        return length + 1;
    }
}

// Sits after the decomposer in the chain, so it sees each element right after it was marked.
class CheckingSink : public usbdk::IUsbElementSink {
public:
    explicit CheckingSink(UsbFrameDecomposer& decomposer) : decomposer_(decomposer) {
        Take(decomposer_, snapshots_[0]);
    }

    void Start() override {}
    void Stop() override {}
    void OnElement(usbdk::UsbElement* element) override {
        Require(element != nullptr);
        const Snapshot& after = Fill();
        switch (element->GetKind()) {
        case usbdk::UsbElementKind::Transaction: {
            const auto& t = static_cast<const usbdk::UsbTransactionElement&>(*element);
            CheckMarked(after,
                        CellsCovered(t.token) + CellsCovered(t.data) + CellsCovered(t.handshake));
            break;
        }
        case usbdk::UsbElementKind::SplitTransaction: {
            const auto& s = static_cast<const usbdk::UsbSplitTransactionElement&>(*element);
            CheckMarked(after, CellsCovered(s.split) + CellsCovered(s.token) +
                                   CellsCovered(s.data) + CellsCovered(s.handshake));
            break;
        }
        case usbdk::UsbElementKind::Reset:
            for (const Cells& cells : after.arrays) {
                Require(AllZero(cells));
            }
            Require(after.frameStart == 0.0);
            break;
        case usbdk::UsbElementKind::StartOfFrame:
        case usbdk::UsbElementKind::KeepAlive:
            Require(Same(after.arrays, Before().arrays));
            Require(after.frameStart == element->GetTime());
            break;
        default:
            Require(Same(after.arrays, Before().arrays) && after.frameStart == Before().frameStart);
            break;
        }
        Advance();
    }

    // Decays once, as the view's timer does, and checks every cell.
    void Decay() {
        decomposer_.Decay();
        const Snapshot& after = Fill();
        // A block that stayed the same must have been all 0; a changed one is checked cell by cell.
        for (std::size_t a = 0; a < 3; ++a) {
            const Cells& before = Before().arrays[a];
            for (std::size_t at = 0; at < before.size(); at += BlockSize) {
                if (SameBlock(before.data() + at, after.arrays[a].data() + at)) {
                    Require(SameBlock(before.data() + at, ZeroBlock));
                }
            }
            ForChangedCells(before, after.arrays[a], [](int v, int w) {
                Require(v == 0 ? w == 0 : (w < v && v - w >= std::min(v, 3) && v - w <= 13));
            });
        }
        Require(after.frameStart == Before().frameStart);
        Advance();
    }

private:
    const Snapshot& Before() const { return snapshots_[current_]; }
    // Copies the arrays as they are now into the other snapshot.
    const Snapshot& Fill() {
        Take(decomposer_, snapshots_[1 - current_]);
        return snapshots_[1 - current_];
    }
    // What was filled becomes the state before the next step.
    void Advance() { current_ = 1 - current_; }

    void CheckMarked(const Snapshot& after, std::size_t bound) {
        std::size_t changedArrays = 0;
        std::size_t changedCells = 0;
        for (std::size_t a = 0; a < 3; ++a) {
            bool changed = false;
            ForChangedCells(Before().arrays[a], after.arrays[a],
                            [&](std::uint8_t v, std::uint8_t w) {
                                if (v == w) {
                                    return;
                                }
                                int marks = 0;
                                while (v != w && marks < 4) {
                                    v = Mark(v);
                                    ++marks;
                                }
                                Require(v == w);
                                changed = true;
                                ++changedCells;
                            });
            changedArrays += changed ? 1 : 0;
        }
        Require(changedArrays <= 1);
        Require(changedCells <= bound);
        Require(after.frameStart == Before().frameStart);
    }

    UsbFrameDecomposer& decomposer_;
    Snapshot snapshots_[2];
    int current_ = 0;
};

class IgnoringStop : public StopCaptureSender {
public:
    void SendStopCapture() override {}
};

void IgnoreReport(usbdk::AnalyzerStatus, void*, const wchar_t*) {}

struct Rig {
    Rig() : checker(decomposer) {
        decomposer.Start();
        decomposer.next = &checker;
        assembler.BeginRecording(&decomposer);
    }
    UsbFrameDecomposer decomposer;
    CheckingSink checker;
    TransactionAssembler assembler;
};

// Feeds the stream in transfers, decaying after about one in 16 of them (decaying walks all
// 22 500 cells; more often would slow the target down).
template <class Decode>
void Feed(const std::uint8_t* data, std::size_t size, std::uint32_t seed, Rig& rig, Decode decode) {
    FeedTransfers(data, size, seed, decode, [&](std::uint32_t draw) {
        if ((draw >> 8) % 16 == 0) {
            rig.checker.Decay();
        }
    });
}

template <class Decoder>
void RunFamily(const std::uint8_t* data, std::size_t size, std::uint32_t seed) {
    Rig rig;
    Decoder decoder(rig.assembler);
    IgnoringStop stop;
    decoder.PrepareRecording(&rig.decomposer, &IgnoreReport, nullptr, &stop);
    Feed(data, size, seed, rig,
         [&](const std::uint8_t* p, std::uint32_t n) { return decoder.DecodeTransfer(p, n); });
    rig.assembler.EndRecording();
    rig.checker.Decay();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const std::uint32_t seed = data[0];
    RunFamily<KestrelA1StreamDecoder>(data + 1, size - 1, seed);
    RunFamily<MeridianB2StreamDecoder>(data + 1, size - 1, seed);

    Rig rig;
    MeridianB6StreamDecoder decoder(rig.assembler, &rig.decomposer);
    Feed(data + 1, size - 1, seed, rig,
         [&](const std::uint8_t* p, std::uint32_t n) { return decoder.DecodeTransfer(p, n); });
    rig.assembler.EndRecording();
    rig.checker.Decay();
    return 0;
}
