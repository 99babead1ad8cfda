// Microframe numbering and sequence checks of start-of-frame packets.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "hw/common/TransactionAssembler.h"
#include "tests/hw/common/TransactionAssemblerRecorder.h"

using namespace assembler_test;
using usbdk::UsbSpeed;

namespace {

// Feeds runs of SOFs to a TransactionAssembler and compares the delivered elements with expected
// texts twice: as they read on arrival and as they read after EndRecording. The two can differ
// because a microframe that is 255 on arrival may be filled in later, in the element already
// handed out; Recorder keeps a reference on each element to see that. A table drives one
// parameterised test, and two separate tests cover the moment of the late numbering and an SOF
// that is too short.
struct SofIn {
    std::uint16_t frame;
    UsbSpeed speed;
};

// Both lists hold one text per entry of sofs, in the same order. They differ only where a 255 was
// settled later; the error mark stays as delivered, as in F105:255! becoming F105:6!.
struct SofCase {
    const char* name;
    std::vector<SofIn> sofs;
    std::vector<std::string> onArrival; // as delivered
    std::vector<std::string> atEnd;     // the same elements after EndRecording
};

constexpr UsbSpeed FS = UsbSpeed::Full;
constexpr UsbSpeed HS = UsbSpeed::High;

std::vector<SofIn> Repeat(std::uint16_t frame, int count) {
    return std::vector<SofIn>(static_cast<std::size_t>(count), SofIn{frame, HS});
}

std::vector<SofIn> Join(std::initializer_list<std::vector<SofIn>> parts) {
    std::vector<SofIn> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Names the case in test output instead of dumping its bytes.
void PrintTo(const SofCase& c, std::ostream* os) {
    *os << c.name;
}

// Full-speed SOFs read 254 and must count up by one modulo 2048: 2047 then 0 is fine, 6 then 8 is
// marked. High-speed SOFs count from 0 once the following frame has been seen to begin; until then
// they read 255 and are numbered back from 7, so three SOFs of frame 100 before 101 become 5, 6,
// 7. From the ninth SOF of a frame on, they read 253 and are marked. A starting frame with nine
// SOFs, or one not followed by its successor, stays at 255.
const SofCase SofCases[] = {
    {"FullSpeedGap",
     {{5, FS}, {6, FS}, {8, FS}},
     {"F5:254", "F6:254", "F8:254!"},
     {"F5:254", "F6:254", "F8:254!"}},
    {"FullSpeedWrap",
     {{2046, FS}, {2047, FS}, {0, FS}},
     {"F2046:254", "F2047:254", "F0:254"},
     {"F2046:254", "F2047:254", "F0:254"}},
    {"FullSpeedRepeatedFrame", {{9, FS}, {9, FS}}, {"F9:254", "F9:254!"}, {"F9:254", "F9:254!"}},
    {"HighToFullSpeed", {{100, HS}, {101, FS}}, {"F100:255", "F101:254!"}, {"F100:7", "F101:254!"}},
    {"FullToHighSpeed", {{100, FS}, {101, HS}}, {"F100:254", "F101:0!"}, {"F100:254", "F101:0!"}},
    {"RecordingStartsMidFrame",
     Join({Repeat(100, 3), Repeat(101, 3)}),
     {"F100:255", "F100:255", "F100:255", "F101:0", "F101:1", "F101:2"},
     {"F100:5", "F100:6", "F100:7", "F101:0", "F101:1", "F101:2"}},
    {"HighSpeedWrap",
     Join({Repeat(2047, 1), Repeat(0, 2)}),
     {"F2047:255", "F0:0", "F0:1"},
     {"F2047:7", "F0:0", "F0:1"}},
    {"NineSofsOfOneFrame",
     Join({Repeat(99, 1), Repeat(100, 9)}),
     {"F99:255", "F100:0", "F100:1", "F100:2", "F100:3", "F100:4", "F100:5", "F100:6", "F100:7",
      "F100:253!"},
     {"F99:7", "F100:0", "F100:1", "F100:2", "F100:3", "F100:4", "F100:5", "F100:6", "F100:7",
      "F100:253!"}},
    {"TenSofsOfOneFrame",
     Join({Repeat(99, 1), Repeat(100, 10), Repeat(101, 2)}),
     {"F99:255", "F100:0", "F100:1", "F100:2", "F100:3", "F100:4", "F100:5", "F100:6", "F100:7",
      "F100:253!", "F100:253!", "F101:0!", "F101:1"},
     {"F99:7", "F100:0", "F100:1", "F100:2", "F100:3", "F100:4", "F100:5", "F100:6", "F100:7",
      "F100:253!", "F100:253!", "F101:0!", "F101:1"}},
    {"MissingMicroframe",
     Join({Repeat(99, 1), Repeat(100, 7), Repeat(101, 1)}),
     {"F99:255", "F100:0", "F100:1", "F100:2", "F100:3", "F100:4", "F100:5", "F100:6", "F101:0!"},
     {"F99:7", "F100:0", "F100:1", "F100:2", "F100:3", "F100:4", "F100:5", "F100:6", "F101:0!"}},
    {"EndRecordingNumbersBackwards",
     Repeat(100, 2),
     {"F100:255", "F100:255"},
     {"F100:6", "F100:7"}},
    {"FrameNumberJump",
     Join({Repeat(99, 1), Repeat(100, 2), Repeat(105, 2), Repeat(106, 2)}),
     {"F99:255", "F100:0", "F100:1", "F105:255!", "F105:255", "F106:0", "F106:1"},
     {"F99:7", "F100:0", "F100:1", "F105:6!", "F105:7", "F106:0", "F106:1"}},
    {"UndeterminedOfAnotherFrameLetGo",
     {{100, HS}, {102, HS}},
     {"F100:255", "F102:255!"},
     {"F100:255", "F102:7!"}},
    {"NineSofsOfOneFrameAtStart",
     Repeat(100, 9),
     {"F100:255", "F100:255", "F100:255", "F100:255", "F100:255", "F100:255", "F100:255",
      "F100:255", "F100:253!"},
     {"F100:255", "F100:255", "F100:255", "F100:255", "F100:255", "F100:255", "F100:255",
      "F100:255", "F100:253!"}},
    {"TenSofsOfOneFrameAtStart",
     Repeat(100, 10),
     {"F100:255", "F100:255", "F100:255", "F100:255", "F100:255", "F100:255", "F100:255",
      "F100:255", "F100:253!", "F100:253!"},
     {"F100:255", "F100:255", "F100:255", "F100:255", "F100:255", "F100:255", "F100:255",
      "F100:255", "F100:253!", "F100:253!"}},
};

class SofNumbering : public testing::TestWithParam<SofCase> {};

TEST_P(SofNumbering, NumbersAndChecksSofs) {
    Recorder recorder;
    TransactionAssembler assembler;
    assembler.BeginRecording(&recorder);
    double time = 0.0;
    for (const SofIn& in : GetParam().sofs) {
        // These bytes live for one pass of the loop, yet Now() reads frame numbers after it, so
        // elements must not depend on this buffer.
        const Bytes sof = Sof(in.frame);
        assembler.PutPacket(sof.data(), 3, time, in.speed);
        time += 125e-6;
    }
    EXPECT_EQ(recorder.Arrivals(), GetParam().onArrival);
    // Has to come before Now(): SOFs still waiting for a following frame are numbered here, as
    // when two lone SOFs of frame 100 become 6 and 7.
    assembler.EndRecording();
    EXPECT_EQ(recorder.Now(), GetParam().atEnd);
}

INSTANTIATE_TEST_SUITE_P(TransactionAssembler, SofNumbering, testing::ValuesIn(SofCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TransactionAssembler, KeptSofSeesItsMicroframeWhenTheNextFrameTellsIt) {
    Recorder recorder;
    TransactionAssembler assembler;
    assembler.BeginRecording(&recorder);
    for (std::uint16_t frame : {300, 300, 301}) {
        const Bytes sof = Sof(frame);
        assembler.PutPacket(sof.data(), 3, 0.0, HS);
    }
    // The first SOF of 301 is numbered 0 at once but leaves frame 300 at 255; the second one
    // settles it, as the next check shows.
    EXPECT_EQ(recorder.Now(), (std::vector<std::string>{"F300:255", "F300:255", "F301:0"}));
    const Bytes sof = Sof(301);
    assembler.PutPacket(sof.data(), 3, 0.0, HS);
    EXPECT_EQ(recorder.Now(), (std::vector<std::string>{"F300:6", "F300:7", "F301:0", "F301:1"}));
    assembler.EndRecording();
    // Ending the recording must not renumber what is already settled.
    EXPECT_EQ(recorder.Now(), (std::vector<std::string>{"F300:6", "F300:7", "F301:0", "F301:1"}));
}

TEST(TransactionAssembler, MalformedSofIsDeliveredAsSof) {
    Recorder recorder;
    TransactionAssembler assembler;
    assembler.BeginRecording(&recorder);
    // The byte with the upper frame bits is absent, so the frame reads as 7. Frame 8 then arrives
    // unmarked, which shows that the short SOF took part in the sequence check.
    const Bytes shortSof = {0xA5, 0x07};
    const Bytes sof = Sof(8);
    assembler.PutPacket(shortSof.data(), 2, 0.0, FS);
    assembler.PutPacket(sof.data(), 3, 0.001, FS);
    assembler.EndRecording();
    EXPECT_EQ(recorder.Arrivals(), (std::vector<std::string>{"F7:254", "F8:254"}));
}

} // namespace
