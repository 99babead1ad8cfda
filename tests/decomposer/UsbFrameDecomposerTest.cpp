/*
 * Checks how a UsbFrameDecomposer turns bus elements into brightness cells: which of its three
 * arrays a transaction marks, which cells a packet covers, how values saturate and fade, and what
 * moves or clears the frame start. The tests send hand-built elements through OnElement, take a
 * Snapshot with Copy and compare it with cells worked out independently. A frame is 7500 cells
 * wide and positions count from the last frame start, so tests that need another origin send a
 * start-of-frame element first. Most checks cover whole arrays, so a stray mark fails as surely as
 * a missing one.
 */
#include "DecomposerTestSupport.h"

#include "usbdk/UsbPid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace decomposertest;
using usbdk::UsbSpeed;
namespace Pid = usbdk::Pid;

constexpr std::uint8_t Absent = 0; // token or handshake PID meaning "no packet"

// Expects cells[first .. first + count - 1] (clipped to the array) at value and every other cell
// at 0.
void ExpectRegion(const UsbFrameDecomposer::Cells& cells, std::int64_t first, std::int64_t count,
                  std::uint8_t value, const std::string& what) {
    // The index is signed because first may be negative. A region wholly outside the array, such
    // as first 7500, leaves no cell inside, so the whole array must then be 0.
    for (std::int64_t i = 0; i < static_cast<std::int64_t>(cells.size()); ++i) {
        const bool inside = i >= first && i < first + count;
        // ASSERT leaves only this helper at the first wrong cell, which avoids thousands of
        // messages; the calling test carries on.
        ASSERT_EQ(cells[static_cast<std::size_t>(i)], inside ? value : 0) << what << " cell " << i;
    }
}

// A region of count 0 contains no cell, so each one is compared with 0.
void ExpectAllZero(const UsbFrameDecomposer::Cells& cells, const std::string& what) {
    ExpectRegion(cells, 0, 0, 0, what);
}

// --- choosing the array --------------------------------------------------------------------

struct ArrayCase {
    const char* name;
    bool split;
    std::uint8_t tokenPid;
    // The extended flags keep the PID value but change its meaning: the cases expect an extended
    // packet with the Nak value not to select nakCells, and one with the In value not to select
    // inCells.
    bool tokenExtended;
    std::uint8_t handshakePid;
    bool handshakeExtended;
    char expected; // 'I' inCells, 'O' outCells, 'N' nakCells
};

// gtest finds this overload by argument-dependent lookup and prints the case name in failures
// instead of the raw bytes of the struct.
void PrintTo(const ArrayCase& c, std::ostream* os) {
    *os << c.name;
}

class ArrayChoice : public ::testing::TestWithParam<ArrayCase> {};

// The expected choice is made once per transaction: a NAK handshake wins, then an IN token selects
// inCells, and anything else, even a missing token, goes to outCells. Token, data and handshake
// all follow that choice.
TEST_P(ArrayChoice, AllPacketsOfTheTransactionGoToTheChosenArray) {
    const ArrayCase& c = GetParam();
    UsbFrameDecomposer decomposer;
    // A default-constructed packet stands for one that was not seen; it must neither leave marks
    // nor influence the choice beyond being absent.
    auto token = c.tokenPid == Absent
                     ? usbdk::UsbPacket()
                     : Packet(c.tokenPid, 3, AtCell(100.5), UsbSpeed::Full, c.tokenExtended);
    auto data = Packet(Pid::Data0, 10, AtCell(200.5));
    auto handshake = c.handshakePid == Absent ? usbdk::UsbPacket()
                                              : Packet(c.handshakePid, 1, AtCell(400.5),
                                                       UsbSpeed::Full, c.handshakeExtended);
    if (c.split) {
        auto s = Make<usbdk::UsbSplitTransactionElement>(usbdk::UsbElementKind::SplitTransaction);
        // The split packet comes first on the bus and is marked in the same array as the rest,
        // although its own PID has no say in the choice.
        s->split = Packet(Pid::Split, 4, AtCell(0.5));
        s->token = token;
        s->data = data;
        s->handshake = handshake;
        decomposer.OnElement(s.get());
    } else {
        auto t = Transaction(token, data, handshake);
        decomposer.OnElement(t.get());
    }

    UsbFrameDecomposer::Cells expected{};
    // Assigning 10 instead of adding is enough because the packets are placed so that their
    // regions, 0 to 24, 100 to 119, 200 to 254 and 400 to 409, never overlap.
    auto raise = [&expected](std::size_t first, std::size_t count) {
        std::fill_n(expected.begin() + static_cast<std::ptrdiff_t>(first), count, 10);
    };
    if (c.split) {
        raise(0, 25); // 4 bytes + 1, 5 cells per byte
    }
    if (c.tokenPid != Absent) {
        raise(100, 20);
    }
    // 10 bytes plus 1 at 5 cells each give 55 cells; the 3-byte token gives 20 and the 1-byte
    // handshake 10 in the same way.
    raise(200, 55);
    if (c.handshakePid != Absent) {
        raise(400, 10);
    }
    const Snapshot s = Copy(decomposer);
    const UsbFrameDecomposer::Cells zero{};
    // The two arrays not chosen are compared with zero, so marking a transaction in two places
    // fails as well.
    EXPECT_EQ(s.in, c.expected == 'I' ? expected : zero);
    EXPECT_EQ(s.out, c.expected == 'O' ? expected : zero);
    EXPECT_EQ(s.nak, c.expected == 'N' ? expected : zero);
}

// The last argument turns each case name into part of the test name, so names must be unique
// within a suite and contain only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Transactions, ArrayChoice,
    ::testing::Values(
        ArrayCase{"InAck", false, Pid::In, false, Pid::Ack, false, 'I'},
        ArrayCase{"InWithoutHandshake", false, Pid::In, false, Absent, false, 'I'},
        ArrayCase{"InNakWinsOverIn", false, Pid::In, false, Pid::Nak, false, 'N'},
        ArrayCase{"OutAck", false, Pid::Out, false, Pid::Ack, false, 'O'},
        ArrayCase{"SetupAck", false, Pid::Setup, false, Pid::Ack, false, 'O'},
        ArrayCase{"PingNak", false, Pid::Ping, false, Pid::Nak, false, 'N'},
        ArrayCase{"AckWithoutToken", false, Absent, false, Pid::Ack, false, 'O'},
        ArrayCase{"NakWithoutToken", false, Absent, false, Pid::Nak, false, 'N'},
        ArrayCase{"DataOnly", false, Absent, false, Absent, false, 'O'},
        ArrayCase{"ExtendedHandshakeIsNeverNak", false, Pid::In, false, Pid::Nak, true, 'I'},
        ArrayCase{"ExtendedTokenIsNeverIn", false, Pid::In, true, Pid::Ack, false, 'O'},
        ArrayCase{"SplitNak", true, Pid::In, false, Pid::Nak, false, 'N'},
        ArrayCase{"SplitInNyet", true, Pid::In, false, Pid::Nyet, false, 'I'},
        ArrayCase{"SplitOutAck", true, Pid::Out, false, Pid::Ack, false, 'O'},
        ArrayCase{"SplitExtendedHandshake", true, Pid::In, false, Pid::Nak, true, 'I'}),
    [](const auto& info) { return std::string(info.param.name); });

// --- marking geometry ----------------------------------------------------------------------

struct GeometryCase {
    const char* name;
    UsbSpeed speed;
    // Length is in bytes. The covered cells are (length + 1) times the cells per byte, which is 5
    // at full speed, 40 at low speed and 1 at high speed.
    std::uint32_t length;
    double frameStart;
    double time;
    std::int64_t first; // first cell the packet covers (may be negative)
    std::int64_t count; // cells it covers, before clipping to the array
};

void PrintTo(const GeometryCase& c, std::ostream* os) {
    *os << c.name;
}

class MarkingGeometry : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(MarkingGeometry, RaisesTheCellsCoveredByThePacket) {
    const GeometryCase& c = GetParam();
    UsbFrameDecomposer decomposer;
    auto sof = Make<usbdk::UsbStartOfFrameElement>(usbdk::UsbElementKind::StartOfFrame);
    sof->packet = Packet(Pid::Sof, 3, c.frameStart);
    // The SOF must go first because its time becomes the origin for the token. It leaves no marks
    // itself, which the checks of all three arrays confirm.
    decomposer.OnElement(sof.get());

    // An IN token without a handshake selects inCells, so the region is expected there and the
    // other arrays stay empty.
    auto t = Transaction(Packet(Pid::In, c.length, c.time, c.speed), {}, {});
    decomposer.OnElement(t.get());

    const Snapshot s = Copy(decomposer);
    ExpectRegion(s.in, c.first, c.count, 10, c.name);
    ExpectAllZero(s.out, c.name);
    ExpectAllZero(s.nak, c.name);
}

// At high speed the 7500 cells span 125 microseconds instead of a millisecond. A cell then lasts
// 1/60 microsecond, the time of one byte at 480 Mbit/s.
constexpr double MicroFrame = 0.000125;

// Most times sit half a cell in, so floating-point rounding cannot tip them into a neighbour.
// Before the frame start the offset rounds toward zero: -20.5 becomes -20, so 1300 cells from
// there raise cells 0 to 1279, while 20 cells raise none. At the other end, 20 cells from 7490
// raise only 7490 to 7499.
INSTANTIATE_TEST_SUITE_P(
    Packets, MarkingGeometry,
    ::testing::Values(
        GeometryCase{"FullSpeedTokenAtFrameStart", UsbSpeed::Full, 3, 0.0, 0.0, 0, 20},
        GeometryCase{"FullSpeed259Bytes", UsbSpeed::Full, 259, 0.0, 9.333333333333334e-06, 70,
                     1300},
        GeometryCase{"LowSpeedToken", UsbSpeed::Low, 3, 0.0, AtCell(750.5), 750, 160},
        GeometryCase{"LowSpeedBehindPre", UsbSpeed::LowPre, 1, 0.0, AtCell(750.5), 750, 80},
        GeometryCase{"HighSpeedToken", UsbSpeed::High, 3, 0.0, AtCell(600.5, MicroFrame), 600, 4},
        GeometryCase{"SpeedNotSetCountsAsHigh", UsbSpeed::NotSet, 3, 0.0, AtCell(600.5, MicroFrame),
                     600, 4},
        GeometryCase{"RelativeToLastSof", UsbSpeed::Full, 3, 0.25, 0.25 + AtCell(100.5), 100, 20},
        GeometryCase{"StartsBeforeFrameStart", UsbSpeed::Full, 259, 0.25, 0.25 - AtCell(20.5), -20,
                     1300},
        GeometryCase{"EndsBeforeFrameStart", UsbSpeed::Full, 3, 0.25, 0.25 - AtCell(20.5), -20, 20},
        GeometryCase{"RunsOverTheEndOfTheFrame", UsbSpeed::Full, 3, 0.0, AtCell(7490.5), 7490, 20},
        GeometryCase{"BeyondThePeriod", UsbSpeed::Full, 3, 0.0, AtCell(7500.5), 7500, 20},
        GeometryCase{"HighSpeedBeyondTheMicroFrame", UsbSpeed::High, 3, 0.0, 0.0002, 12000, 4}),
    [](const auto& info) { return std::string(info.param.name); });

// A packet far from frameStart has an offset in cells that fits no integer type; it must mark
// nothing at all (a wrapped offset would land inside the array).
struct FarCase {
    const char* name;
    double frameStart;
    double time;
};

void PrintTo(const FarCase& c, std::ostream* os) {
    *os << c.name;
}

class FarFromFrameStart : public ::testing::TestWithParam<FarCase> {};

TEST_P(FarFromFrameStart, MarksNothing) {
    const FarCase& c = GetParam();
    UsbFrameDecomposer decomposer;
    auto sof = Make<usbdk::UsbStartOfFrameElement>(usbdk::UsbElementKind::StartOfFrame);
    sof->packet = Packet(Pid::Sof, 3, c.frameStart);
    decomposer.OnElement(sof.get());
    auto reset = Make<usbdk::UsbResetElement>(usbdk::UsbElementKind::Reset);
    // Only cases with origin 0.0 get the reset, since it would replace any other frame start and
    // bring the packet close to the origin again.
    if (c.frameStart == 0.0) {
        decomposer.OnElement(reset.get()); // frameStart back to 0.0, as after a bus reset
    }
    // The cell width depends on the speed, so one time gives different offsets. For the 2 to the
    // 32 case, an offset cut to 32 bits would land on cell 100 at low and full speed and on cell
    // 804 at high speed, all inside the array.
    for (const UsbSpeed speed : {UsbSpeed::Low, UsbSpeed::Full, UsbSpeed::High}) {
        auto t = Transaction(Packet(Pid::In, 259, c.time, speed), {}, {});
        decomposer.OnElement(t.get());
    }
    const Snapshot s = Copy(decomposer);
    ExpectAllZero(s.in, c.name);
}

// At full speed a millisecond is 7500 cells, so 300 seconds is an offset of 2250000000, already
// more than a signed 32-bit integer holds. The list covers both signs and an unset time on either
// side of the subtraction.
INSTANTIATE_TEST_SUITE_P(
    Packets, FarFromFrameStart,
    ::testing::Values(FarCase{"MinutesAfterAReset", 0.0, 300.0},
                      FarCase{"OffsetWrapsAt2To32", 0.0, AtCell(4294967296.0 + 100.5)},
                      FarCase{"OffsetWrapsAt2To64", 0.0, AtCell(18446744073709551616.0 + 100.5)},
                      FarCase{"NegativeOffsetWrapsAt2To32", 0.0, AtCell(-4294967296.0 + 100.5)},
                      FarCase{"LongBeforeFrameStart", 600.0, 0.0},
                      FarCase{"UnsetTime", 0.0, usbdk::UnsetTime},
                      FarCase{"UnsetFrameStart", usbdk::UnsetTime, 0.0}),
    [](const auto& info) { return std::string(info.param.name); });

// --- saturation and decay ------------------------------------------------------------------

// A cell is brought to a value by marks ('M', +10 saturating) and decay steps ('D'), then one
// more operation is applied.
struct CellStepCase {
    const char* name;
    const char* reach;
    std::uint8_t before;
    char step;
    std::uint8_t after;
};

void PrintTo(const CellStepCase& c, std::ostream* os) {
    *os << c.name;
}

// gtest builds a new fixture for each case, so the decomposer starts with empty cells and the
// reach string alone decides the value.
class CellSteps : public ::testing::TestWithParam<CellStepCase> {
protected:
    void Apply(char op) {
        if (op == 'M') {
            // The token starts at 0.0, the frame start of a decomposer that has seen no SOF, so
            // cell 0 is among the 20 cells it raises.
            auto t = Transaction(Packet(Pid::In, 3, 0.0), {}, {});
            decomposer.OnElement(t.get());
        } else {
            decomposer.Decay();
        }
    }
    std::uint8_t Cell0() { return Copy(decomposer).in[0]; }

    UsbFrameDecomposer decomposer;
};

TEST_P(CellSteps, OneStepFromAKnownValue) {
    const CellStepCase& c = GetParam();
    for (const char* op = c.reach; *op != '\0'; ++op) {
        Apply(*op);
    }
    // Checking the value before the step separates a wrong reach string from a wrong step.
    ASSERT_EQ(Cell0(), c.before);
    Apply(c.step);
    EXPECT_EQ(Cell0(), c.after);
}

// To reach 245, seven marks give 70, a decay takes 70 / 25 + 3 = 5 to leave 65, and 18 marks add
// 180. The decay of 25 and 24 ends at 21 both times, because the integer division adds one to the
// loss from 25 upwards.
INSTANTIATE_TEST_SUITE_P(
    Cells, CellSteps,
    ::testing::Values(
        CellStepCase{"MarkAt240", "MMMMMMMMMMMMMMMMMMMMMMMM", 240, 'M', 250},
        CellStepCase{"MarkAt245Saturates", "MMMMMMMDMMMMMMMMMMMMMMMMMM", 245, 'M', 255},
        CellStepCase{"MarkAt246Saturates", "MMMMDMMMMMMMMMMMMMMMMMMMMM", 246, 'M', 255},
        CellStepCase{"MarkAt255Stays", "MMMMMMMMMMMMMMMMMMMMMMMMMM", 255, 'M', 255},
        CellStepCase{"Decay255", "MMMMMMMMMMMMMMMMMMMMMMMMMM", 255, 'D', 242},
        CellStepCase{"Decay242", "MMMMMMMMMMMMMMMMMMMMMMMMMMD", 242, 'D', 230},
        CellStepCase{"Decay25", "MMMDDDMD", 25, 'D', 21},
        CellStepCase{"Decay24", "MMDDM", 24, 'D', 21}, CellStepCase{"Decay4", "MDD", 4, 'D', 1},
        CellStepCase{"Decay3", "MMDDMDDDDDDD", 3, 'D', 0}, CellStepCase{"Decay0", "", 0, 'D', 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A high-speed data packet covers length + 1 cells. One packet is marked 25 times (250), then a
// second one, shifted against it, once: every cell both cover saturates at 255, the second's
// own cells read 10, whatever the lengths and starts (short runs, runs of 16 cells and more,
// a run cut at the end of the frame).
TEST(UsbFrameDecomposer, EveryCellOfARunIsRaisedAndSaturates) {
    const double period = 0.000125;
    struct Run {
        std::uint32_t length;
        std::int64_t start;
    };
    // Each base meets each mark, 36 pairs in all. Base {512, 7000} and marks {512, 6990} and {60,
    // 7480} run past cell 7499 and must be cut there.
    const Run bases[] = {{1, 0}, {15, 3}, {40, 100}, {512, 7000}};
    const Run marks[] = {{1, 1},   {2, 14},   {14, 0},     {15, 7},   {16, 1},
                         {31, 90}, {47, 120}, {512, 6990}, {60, 7480}};
    for (const Run base : bases) {
        for (const Run mark : marks) {
            UsbFrameDecomposer decomposer;
            auto first = Transaction(
                Packet(Pid::In, 3, AtCell(0.5, period), UsbSpeed::High),
                Packet(Pid::Data0, base.length, AtCell(base.start + 0.5, period), UsbSpeed::High),
                {});
            auto second = Transaction(
                Packet(Pid::In, 3, AtCell(0.5, period), UsbSpeed::High),
                Packet(Pid::Data0, mark.length, AtCell(mark.start + 0.5, period), UsbSpeed::High),
                {});
            for (int i = 0; i < 25; ++i) {
                decomposer.OnElement(first.get());
            }
            decomposer.OnElement(second.get());
            std::vector<int> expected(UsbFrameDecomposer::CellCount, 0);
            // A deliberately plain model, one cell and one mark at a time, with the same cap at
            // 255 and the same cut at the end of the frame.
            auto add = [&](std::int64_t from, std::int64_t count, int times) {
                for (std::int64_t c = from; c < from + count && c < 7500; ++c) {
                    for (int i = 0; i < times; ++i) {
                        expected[static_cast<std::size_t>(c)] =
                            std::min(255, expected[static_cast<std::size_t>(c)] + 10);
                    }
                }
            };
            // Token and data can overlap. With base {1, 0}, cells 0 and 1 get two marks in each of
            // the 25 rounds and are at 255 before the second transaction arrives.
            add(0, 4, 25); // the first's token
            add(base.start, base.length + 1, 25);
            add(0, 4, 1); // the second's token
            add(mark.start, mark.length + 1, 1);
            const Snapshot s = Copy(decomposer);
            for (std::size_t c = 0; c < s.in.size(); ++c) {
                ASSERT_EQ(s.in[c], expected[c])
                    << "cell " << c << ", base " << base.start << "+" << base.length << ", mark "
                    << mark.start << "+" << mark.length;
            }
        }
    }
}

// Every value 0..255 is reachable by marks and decays; find a shortest way to each with the
// plain rules, bring a cell there and check one decay step against the rule.
TEST(UsbFrameDecomposer, DecayOfEveryCellValueFollowsTheRule) {
    // 245 is the last value that can take a full mark, since 246 + 10 would no longer fit in a
    // byte.
    auto mark = [](int v) { return v > 245 ? 255 : v + 10; };
    // The comparison keeps the result from going below zero: 4 loses 3 and becomes 1, while 3 goes
    // to 0.
    auto decay = [](int v) { return v > v / 25 + 3 ? v - (v / 25 + 3) : 0; };
    std::vector<std::string> way(256);
    std::vector<bool> found(256, false);
    std::vector<int> queue = {0};
    found[0] = true;
    // Breadth-first search from 0: values are handled in order of distance, so the first way found
    // to a value is a shortest one. The loop uses an index and copies the value because push_back
    // may move the vector's storage.
    for (std::size_t head = 0; head < queue.size(); ++head) {
        const int v = queue[head];
        for (const auto& [op, next] : {std::pair{'M', mark(v)}, std::pair{'D', decay(v)}}) {
            if (!found[static_cast<std::size_t>(next)]) {
                found[static_cast<std::size_t>(next)] = true;
                way[static_cast<std::size_t>(next)] = way[static_cast<std::size_t>(v)] + op;
                queue.push_back(next);
            }
        }
    }
    // A value the search missed would have an empty way and leave the cell at 0, so the loop below
    // relies on all 256 being found.
    ASSERT_EQ(queue.size(), 256u);

    auto token = Transaction(Packet(Pid::In, 3, 0.0), {}, {});
    for (int v = 0; v < 256; ++v) {
        UsbFrameDecomposer decomposer;
        for (const char op : way[static_cast<std::size_t>(v)]) {
            if (op == 'M') {
                decomposer.OnElement(token.get());
            } else {
                decomposer.Decay();
            }
        }
        // This confirms that the real marks and decays follow the model along the whole way before
        // the single step is judged.
        ASSERT_EQ(Copy(decomposer).in[0], v);
        decomposer.Decay();
        EXPECT_EQ(Copy(decomposer).in[0], decay(v)) << "from " << v;
    }
}

TEST(UsbFrameDecomposer, DecayFadesAllThreeArraysAndCopyCellsKeepsTheirOrder) {
    UsbFrameDecomposer decomposer;
    // The token covers cells 0 to 19 and the ACK 20 to 29, which makes one run of 30.
    auto in = Transaction(Packet(Pid::In, 3, AtCell(0.5)), {}, Packet(Pid::Ack, 1, AtCell(20.5)));
    auto out = Transaction(Packet(Pid::Out, 3, AtCell(1000.5)), {}, {});
    // The NAK packet at 0.0 covers cells 0 to 9 apart from the token at 2000. Each array thus has
    // its own pattern, and swapped arrays in the copy would show.
    auto nak = Transaction(Packet(Pid::In, 3, AtCell(2000.5)), {}, Packet(Pid::Nak, 1, 0.0));
    for (auto* t : {in.get(), out.get(), nak.get()}) {
        decomposer.OnElement(t);
    }
    decomposer.Decay();
    const Snapshot s = Copy(decomposer);
    ExpectRegion(s.in, 0, 30, 7, "in");
    ExpectRegion(s.out, 1000, 20, 7, "out");
    UsbFrameDecomposer::Cells nakExpected{};
    std::fill_n(nakExpected.begin(), 10, 7);
    std::fill_n(nakExpected.begin() + 2000, 20, 7);
    EXPECT_EQ(s.nak, nakExpected);
}

// --- frame start, reset and the other element kinds ---------------------------------------

TEST(UsbFrameDecomposer, SofAndKeepAliveMoveFrameStartWithoutClearingTheArrays) {
    // Both kinds set the origin, but the SOF carries its time in a packet and the keep-alive in a
    // field of its own.
    for (const auto kind :
         {usbdk::UsbElementKind::StartOfFrame, usbdk::UsbElementKind::KeepAlive}) {
        UsbFrameDecomposer decomposer;
        auto before = Transaction(Packet(Pid::In, 3, AtCell(0.5)), {}, {});
        decomposer.OnElement(before.get());

        usbdk::UsbElement* start = usbdk::GetElementFactory().Create(kind);
        if (kind == usbdk::UsbElementKind::StartOfFrame) {
            static_cast<usbdk::UsbStartOfFrameElement*>(start)->packet = Packet(Pid::Sof, 3, 0.25);
        } else {
            static_cast<usbdk::UsbKeepAliveElement*>(start)->time = 0.25;
        }
        decomposer.OnElement(start);
        // Create handed the test a reference, which ends here; the checks below rely on the time
        // having been taken over during OnElement.
        start->Release();
        EXPECT_EQ(decomposer.GetFrameStart(), 0.25);

        auto after = Transaction(Packet(Pid::In, 3, 0.25 + AtCell(100.5)), {}, {});
        decomposer.OnElement(after.get());
        const Snapshot s = Copy(decomposer);
        UsbFrameDecomposer::Cells expected{};
        std::fill_n(expected.begin(), 20, 10);
        // The new mark counts from 0.25 and lands at 100, while the old one stays at cells 0 to
        // 19: a new frame draws over the previous ones.
        std::fill_n(expected.begin() + 100, 20, 10);
        EXPECT_EQ(s.in, expected) << static_cast<int>(kind);
    }
}

struct LifecycleCase {
    const char* name;
    // A plain function pointer is enough because the lambdas in the list capture nothing.
    void (*act)(UsbFrameDecomposer&);
    // Clearing covers the three arrays and also the frame start, which must return to 0.0.
    bool clears;
};

void PrintTo(const LifecycleCase& c, std::ostream* os) {
    *os << c.name;
}

// The element keeps the contents the factory gave it, so this suits kinds whose effect depends on
// the kind alone.
void SendKind(UsbFrameDecomposer& decomposer, usbdk::UsbElementKind kind) {
    usbdk::UsbElement* element = usbdk::GetElementFactory().Create(kind);
    decomposer.OnElement(element);
    element->Release();
}

class Lifecycle : public ::testing::TestWithParam<LifecycleCase> {};

// A frame start of 0.5 and a mark in each array are set up first, so that both clearing and
// keeping have something visible to act on.
TEST_P(Lifecycle, ClearsOrKeepsArraysAndFrameStart) {
    const LifecycleCase& c = GetParam();
    UsbFrameDecomposer decomposer;
    auto sof = Make<usbdk::UsbStartOfFrameElement>(usbdk::UsbElementKind::StartOfFrame);
    sof->packet = Packet(Pid::Sof, 3, 0.5);
    decomposer.OnElement(sof.get());
    auto in = Transaction(Packet(Pid::In, 3, 0.5), {}, {});
    auto out = Transaction(Packet(Pid::Out, 3, 0.5), {}, {});
    auto nak = Transaction(Packet(Pid::In, 3, 0.5), {}, Packet(Pid::Nak, 1, 0.5 + AtCell(50.5)));
    for (auto* t : {in.get(), out.get(), nak.get()}) {
        decomposer.OnElement(t);
    }
    const Snapshot before = Copy(decomposer);

    c.act(decomposer);

    const Snapshot after = Copy(decomposer);
    if (c.clears) {
        ExpectAllZero(after.in, "in");
        ExpectAllZero(after.out, "out");
        ExpectAllZero(after.nak, "nak");
        EXPECT_EQ(decomposer.GetFrameStart(), 0.0);
    } else {
        EXPECT_EQ(after.in, before.in);
        EXPECT_EQ(after.out, before.out);
        EXPECT_EQ(after.nak, before.nak);
        EXPECT_EQ(decomposer.GetFrameStart(), 0.5);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Operations, Lifecycle,
    ::testing::Values(
        LifecycleCase{"ResetElement",
                      [](UsbFrameDecomposer& d) { SendKind(d, usbdk::UsbElementKind::Reset); },
                      true},
        LifecycleCase{"Start", [](UsbFrameDecomposer& d) { d.Start(); }, true},
        LifecycleCase{"SuspendElement",
                      [](UsbFrameDecomposer& d) { SendKind(d, usbdk::UsbElementKind::Suspend); },
                      false},
        LifecycleCase{"PowerElement",
                      [](UsbFrameDecomposer& d) { SendKind(d, usbdk::UsbElementKind::Power); },
                      false},
        LifecycleCase{"Stop", [](UsbFrameDecomposer& d) { d.Stop(); }, false},
        LifecycleCase{"ExtendedTransactionIsNotMarked",
                      [](UsbFrameDecomposer& d) {
                          // The token lies at cell 3000, where no earlier packet left a mark, so
                          // marking it would make an array differ from the snapshot taken before.
                          auto e = Make<usbdk::UsbExtendedTransactionElement>(
                              usbdk::UsbElementKind::ExtendedTransaction);
                          e->token = Packet(Pid::Ext, 3, 0.5 + AtCell(3000.5));
                          d.OnElement(e.get());
                      },
                      false},
        LifecycleCase{"LonePacketIsNotMarked",
                      [](UsbFrameDecomposer& d) {
                          auto p = Make<usbdk::UsbPacketElement>(usbdk::UsbElementKind::Packet);
                          p->packet = Packet(Pid::In, 3, 0.5 + AtCell(3000.5));
                          d.OnElement(p.get());
                      },
                      false}),
    [](const auto& info) { return std::string(info.param.name); });

// Records what reaches it, in order.
class RecordingSink : public usbdk::IUsbElementSink {
public:
    void Start() override {}
    // Only the raw pointer is stored, without a reference, so the sender must keep the elements
    // alive for as long as the list is used.
    void OnElement(usbdk::UsbElement* element) override { seen.push_back(element); }
    void Stop() override {}
    std::vector<usbdk::UsbElement*> seen;
};

TEST(UsbFrameDecomposer, PassesEveryElementOnToNext) {
    UsbFrameDecomposer decomposer;
    RecordingSink next;
    decomposer.next = &next;
    std::vector<usbdk::UsbElement*> sent;
    // Running through the kind numbers includes those the decomposer acts on and those it ignores;
    // both must reach the next sink.
    for (std::uint32_t kind = 0; kind < usbdk::UsbElementKindCount; ++kind) {
        usbdk::UsbElement* element = usbdk::GetElementFactory().Create(kind);
        decomposer.OnElement(element);
        sent.push_back(element);
    }
    // Comparing pointers checks count and order, and that the same objects are passed on instead
    // of copies.
    EXPECT_EQ(next.seen, sent);
    // Releasing waits until after the comparison: an element freed earlier could have its address
    // reused by a later one, and equal pointers would then prove nothing.
    for (auto* element : sent) {
        element->Release();
    }
}

} // namespace
