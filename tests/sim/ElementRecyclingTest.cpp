// Recycled element storage changes nothing: every scenario, decoded by each family's decoder
// with recycling on, gives the same elements, field for field, as with every element in a fresh
// heap block. Under AddressSanitizer a block in a free list is poisoned, so an element used
// after its last release fails here.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hw/common/TransactionAssembler.h"
#include "hw/kestrel/KestrelA1StreamDecoder.h"
#include "hw/meridian/MeridianB2StreamDecoder.h"
#include "hw/meridian/MeridianB6StreamDecoder.h"
#include "sim/KestrelA1StreamEncoder.h"
#include "sim/MeridianB2StreamEncoder.h"
#include "sim/MeridianB6StreamEncoder.h"
#include "sim/TrafficScenario.h"
#include "tests/sim/ElementDigest.h"
#include "usbdk/ElementPool.h"

namespace {

using usbdk::ElementPool;

// BusTime counts picoseconds here: one millisecond is 10^9 of them, so 40 ms becomes 4 * 10^10.
// That no longer fits 32 bits, hence the 64-bit argument.
constexpr BusTime Milliseconds(std::int64_t ms) {
    return BusTime(ms * 1000000000);
}

// Decodes one encoded stream from start to end and returns the digest's lines. The sink is
// declared first so that it is destroyed last, after the assembler and the decoder that were given
// its address.
template <class Decoder>
std::vector<std::string> DecodeEscapeFramed(const std::vector<std::uint8_t>& stream) {
    simtest::ElementDigest sink;
    TransactionAssembler assembler;
    assembler.BeginRecording(&sink);
    Decoder decoder(assembler);
    decoder.PrepareRecording(&sink, nullptr, nullptr, nullptr);
    // Feeds the stream in reads of 4096 bytes with a shorter last one: 10000 bytes go in as 4096,
    // 4096 and 1808.
    for (std::size_t offset = 0; offset < stream.size(); offset += 4096) {
        const auto count =
            static_cast<std::uint32_t>(std::min<std::size_t>(4096, stream.size() - offset));
        if (!decoder.DecodeTransfer(stream.data() + offset, count)) {
            break;
        }
    }
    // The assembler ends first, so anything it still delivers at that point is written down before
    // Stop makes the digest release the elements it holds.
    assembler.EndRecording();
    sink.Stop();
    return sink.lines;
}

// Same steps as DecodeEscapeFramed, but this decoder takes the sink in its constructor and has no
// PrepareRecording call.
std::vector<std::string> DecodeWords(const std::vector<std::uint8_t>& stream) {
    simtest::ElementDigest sink;
    TransactionAssembler assembler;
    assembler.BeginRecording(&sink);
    MeridianB6StreamDecoder decoder(assembler, &sink);
    for (std::size_t offset = 0; offset < stream.size(); offset += 4096) {
        const auto count =
            static_cast<std::uint32_t>(std::min<std::size_t>(4096, stream.size() - offset));
        if (!decoder.DecodeTransfer(stream.data() + offset, count)) {
            break;
        }
    }
    assembler.EndRecording();
    sink.Stop();
    return sink.lines;
}

// Turns recycling off for one scope. The destructor switches it on whatever the state was before,
// so guards must not be nested: the inner one would end the effect of the outer.
class RecyclingOff {
public:
    RecyclingOff() { ElementPool::SetRecycling(false); }
    ~RecyclingOff() { ElementPool::SetRecycling(true); }
    // A copy would switch recycling back on at its own destruction, while the original is still
    // meant to keep it off.
    RecyclingOff(const RecyclingOff&) = delete;
    RecyclingOff& operator=(const RecyclingOff&) = delete;
};

class EveryScenario : public testing::TestWithParam<ScenarioInfo> {};

TEST_P(EveryScenario, RecycledElementsMatchFreshOnes) {
    const ScenarioInfo info = GetParam();
    // High-speed scenarios run a tenth as long, yet 40 ms still spans 320 microframes of 125 us,
    // against 400 frames of 1 ms in 400 ms.
    const BusTimeline timeline = TrafficScenario::Make(
        info.id, 11, Milliseconds(info.linkSpeed == usbdk::UsbSpeed::High ? 40 : 400));
    struct Family {
        const char* name;
        std::vector<std::string> (*decode)(const BusTimeline&);
    };
    // The lambdas capture nothing, which lets them convert to the plain function pointer in
    // Family.
    const Family families[] = {
        {"A1",
         [](const BusTimeline& t) {
             return DecodeEscapeFramed<KestrelA1StreamDecoder>(
                 KestrelA1StreamEncoder::EncodeAll(t));
         }},
        {"B2",
         [](const BusTimeline& t) {
             return DecodeEscapeFramed<MeridianB2StreamDecoder>(
                 MeridianB2StreamEncoder::EncodeAll(t));
         }},
        {"B6",
         [](const BusTimeline& t) { return DecodeWords(MeridianB6StreamEncoder::EncodeAll(t)); }},
    };
    for (const Family& family : families) {
        if (family.name[0] == 'A' && info.linkSpeed == usbdk::UsbSpeed::High) {
            continue; // the Kestrel family does not see high speed
        }
        std::vector<std::string> fresh;
        {
            // The guard's scope covers the fresh run and the check of the free list. After the
            // first family decoded, an earlier recycled run has left blocks behind, so the zero
            // also shows that these are gone while recycling is off.
            RecyclingOff off;
            fresh = family.decode(timeline);
            EXPECT_EQ(ElementPool::FreeBlocksOfThisThread(), 0u);
        }
        const std::vector<std::string> recycled = family.decode(timeline);
        // Blocks in the free list prove that the second run did recycle; without this the test
        // could compare two fresh runs and still pass.
        EXPECT_GT(ElementPool::FreeBlocksOfThisThread(), 0u) << family.name;
        // Two empty results would compare equal, so at least one element is required. The size
        // check below then keeps the index in range for both lists.
        ASSERT_FALSE(fresh.empty()) << family.name;
        ASSERT_EQ(recycled.size(), fresh.size()) << family.name;
        for (std::size_t i = 0; i < fresh.size(); ++i) {
            ASSERT_EQ(recycled[i], fresh[i]) << family.name << " element " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, EveryScenario, testing::ValuesIn(TrafficScenario::All()),
                         [](const testing::TestParamInfo<ScenarioInfo>& info) {
                             // Test names in GoogleTest may hold only letters, digits and
                             // underscores, so "a-b" becomes "a_b". The narrowing cast keeps a
                             // character intact only if it is ASCII.
                             std::string name;
                             for (const wchar_t c : std::wstring(info.param.name)) {
                                 name += c == L'-' ? '_' : static_cast<char>(c);
                             }
                             return name;
                         });

} // namespace
