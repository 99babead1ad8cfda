// The decoders parse records where they lie in a transfer and collect only those that cross a
// transfer boundary or hold an escape; the plain decoders they replaced (kept as test
// references) copy every record first. On every scenario, cut into transfers of random sizes,
// both give the same elements, field for field, and end the recording alike.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "hw/common/HostControllerProbe.h"
#include "hw/common/TransactionAssembler.h"
#include "hw/kestrel/KestrelA1StreamDecoder.h"
#include "hw/meridian/MeridianB2StreamDecoder.h"
#include "hw/meridian/MeridianB6StreamDecoder.h"
#include "sim/KestrelA1StreamEncoder.h"
#include "sim/MeridianB2StreamEncoder.h"
#include "sim/MeridianB6StreamEncoder.h"
#include "sim/TrafficScenario.h"
#include "tests/sim/ElementDigest.h"
#include "tests/sim/PlainEscapeFramedDecoders.h"
#include "tests/sim/PlainMeridianB6StreamDecoder.h"
#include "usbdk/PacketBuilders.h"

namespace {

// Bus time in picoseconds, 10^9 to the millisecond.
constexpr BusTime Milliseconds(std::int64_t ms) {
    return BusTime(ms * 1000000000);
}

// Transfer sizes in whole units: many small ones (records cut everywhere) and full reads.
std::vector<std::uint32_t> CutSizes(std::size_t total, std::uint32_t unit, std::uint64_t seed) {
    // The generator's sequence is fixed by the C++ standard, so a seed gives the same cuts on each
    // run and a failure can be repeated from the seed in its message.
    std::mt19937_64 random(seed);
    std::vector<std::uint32_t> sizes;
    for (std::size_t done = 0; done < total;) {
        // About a third of the draws are full reads of 4096 bytes, the others 0 to 63 bytes.
        std::uint32_t size = random() % 3 == 0 ? 4096 : static_cast<std::uint32_t>(random() % 64);
        // Rounds down to whole units: with a unit of 4, a draw of 63 becomes 60 and a draw of 3
        // becomes 0. Empty transfers are therefore part of the test.
        size -= size % unit;
        // Trims the last transfer so that the sizes add up to exactly the length of the stream, as
        // the decoding helpers rely on when they slice it.
        size = static_cast<std::uint32_t>(std::min<std::size_t>(size, total - done));
        sizes.push_back(size);
        done += size;
    }
    return sizes;
}

// What one decoder made of a stream: the digest lines, whether it ended the recording itself, and
// the status. How the status is formed differs between the two decoding helpers, so outcomes are
// comparable only when they come from the same one.
struct Outcome {
    std::vector<std::string> elements;
    bool ended = false;
    int status = 0;
};

// Runs one word-stream decoder over the cut stream. Being a template, it puts the in-place and the
// plain decoder through identical steps, so a difference in the outcome comes from the decoders.
template <class Decoder>
Outcome DecodeWords(const std::vector<std::uint8_t>& stream,
                    const std::vector<std::uint32_t>& sizes) {
    Outcome outcome;
    simtest::ElementDigest sink;
    TransactionAssembler assembler;
    assembler.BeginRecording(&sink);
    Decoder decoder(assembler, &sink);
    std::size_t offset = 0;
    for (const std::uint32_t size : sizes) {
        // Each transfer in a buffer of its own, so reads past it are caught by the sanitizers.
        const std::vector<std::uint8_t> transfer(
            stream.begin() + static_cast<std::ptrdiff_t>(offset),
            stream.begin() + static_cast<std::ptrdiff_t>(offset + size));
        offset += size;
        if (!decoder.DecodeTransfer(transfer.data(), size)) {
            // The status is taken only when the decoder stops the recording; otherwise it stays 0.
            // The transfers after that point are not fed to it.
            outcome.ended = true;
            outcome.status = static_cast<int>(decoder.Status());
            break;
        }
    }
    assembler.EndRecording();
    sink.Stop();
    outcome.elements = sink.lines;
    return outcome;
}

// The escape-framed decoders report how a recording ended through the status callback.
void LogStatus(usbdk::AnalyzerStatus code, void* context, const wchar_t*) {
    *static_cast<int*>(context) = static_cast<int>(code);
}

// The same procedure for the escape-framed decoders, which take their sink, status callback and
// stop sender through PrepareRecording before the first transfer.
template <class Decoder>
Outcome DecodeEscapeFramed(const std::vector<std::uint8_t>& stream,
                           const std::vector<std::uint32_t>& sizes) {
    Outcome outcome;
    simtest::ElementDigest sink;
    TransactionAssembler assembler;
    assembler.BeginRecording(&sink);
    Decoder decoder(assembler);
    decoder_test::CountingStopSender stop;
    // The address of outcome.status travels as the callback's context, and LogStatus writes
    // through it. The outcome is declared before the decoder and so outlives it.
    decoder.PrepareRecording(&sink, &LogStatus, &outcome.status, &stop);
    std::size_t offset = 0;
    for (const std::uint32_t size : sizes) {
        const std::vector<std::uint8_t> transfer(
            stream.begin() + static_cast<std::ptrdiff_t>(offset),
            stream.begin() + static_cast<std::ptrdiff_t>(offset + size));
        offset += size;
        if (!decoder.DecodeTransfer(transfer.data(), size)) {
            outcome.ended = true;
            break;
        }
    }
    assembler.EndRecording();
    sink.Stop();
    outcome.elements = sink.lines;
    // Folds the number of stop requests into the status, so one comparison covers both: one
    // request with status code c gives 100 + c. LogStatus overwrites the field, so this must come
    // after the recording has ended.
    outcome.status += 100 * stop.calls;
    return outcome;
}

// Compares two outcomes, with the plain decoder as the reference. The first two checks do not stop
// the function, so a different ending is reported along with the first element that differs.
void ExpectSame(const Outcome& fast, const Outcome& plain, const std::string& what) {
    EXPECT_EQ(fast.ended, plain.ended) << what;
    EXPECT_EQ(fast.status, plain.status) << what;
    // A reference without elements would make the comparison pass without testing anything.
    ASSERT_FALSE(plain.elements.empty()) << what;
    // Equal sizes are required before the loop indexes both lists with the same position.
    ASSERT_EQ(fast.elements.size(), plain.elements.size()) << what;
    for (std::size_t i = 0; i < plain.elements.size(); ++i) {
        ASSERT_EQ(fast.elements[i], plain.elements[i]) << what << " element " << i;
    }
}

// The scenario's first stretch, encoded, cut three ways, decoded by both decoders.
template <class Encoder, class Decode>
void CompareOnScenario(const ScenarioInfo& info, std::uint32_t unit, Decode decode) {
    // High-speed scenarios get 30 ms and the others 300 ms, which keeps the amount of traffic, and
    // so the run time, within reason.
    const BusTimeline timeline = TrafficScenario::Make(
        info.id, 3, Milliseconds(info.linkSpeed == usbdk::UsbSpeed::High ? 30 : 300));
    const std::vector<std::uint8_t> stream = Encoder::EncodeAll(timeline);
    // The stream is encoded once and cut anew for each seed, so the three rounds differ only in
    // where the transfers end.
    for (std::uint64_t seed = 1; seed <= 3; ++seed) {
        const auto sizes = CutSizes(stream.size(), unit, seed);
        // The callback returns the in-place result first and the plain one second, the order in
        // which ExpectSame takes them.
        const auto [fast, plain] = decode(stream, sizes);
        ExpectSame(fast, plain, "seed " + std::to_string(seed));
    }
}

class EveryScenario : public testing::TestWithParam<ScenarioInfo> {};

// This stream consists of 32-bit words, so the cuts fall on multiples of 4 bytes.
TEST_P(EveryScenario, MeridianB6MatchesThePlainDecoder) {
    CompareOnScenario<MeridianB6StreamEncoder>(
        GetParam(), 4, [](const auto& stream, const auto& sizes) {
            return std::pair(DecodeWords<MeridianB6StreamDecoder>(stream, sizes),
                             DecodeWords<simtest::PlainMeridianB6StreamDecoder>(stream, sizes));
        });
}

// This stream is a sequence of bytes, so a unit of 1 lets a cut fall anywhere, also between an
// escape byte and the one after it.
TEST_P(EveryScenario, MeridianB2MatchesThePlainDecoder) {
    CompareOnScenario<MeridianB2StreamEncoder>(
        GetParam(), 1, [](const auto& stream, const auto& sizes) {
            return std::pair(
                DecodeEscapeFramed<MeridianB2StreamDecoder>(stream, sizes),
                DecodeEscapeFramed<simtest::PlainMeridianB2StreamDecoder>(stream, sizes));
        });
}

// High-speed scenarios are reported as skipped, so the test list still shows them for this family.
TEST_P(EveryScenario, KestrelA1MatchesThePlainDecoder) {
    if (GetParam().linkSpeed == usbdk::UsbSpeed::High) {
        GTEST_SKIP() << "the Kestrel family does not see high speed";
    }
    CompareOnScenario<KestrelA1StreamEncoder>(
        GetParam(), 1, [](const auto& stream, const auto& sizes) {
            return std::pair(
                DecodeEscapeFramed<KestrelA1StreamDecoder>(stream, sizes),
                DecodeEscapeFramed<simtest::PlainKestrelA1StreamDecoder>(stream, sizes));
        });
}

// Escapes next to every kind of record, the probe (which ends the recording) and records cut
// at every pair of places: a hand-made B2 stream with what the encoder makes only now and then.
TEST(InPlaceDecoding, MeridianB2EscapesAndTheProbeAtEveryCut) {
    std::vector<std::uint8_t> stream = {0x11, 0xEC, 0x02, 0x05, 0xEC, 0x5D, 0x10, 0x27, 0xEC,
                                        0xEC, 0x11, 0xEC, 0x00, 0x01, 0x00, 0x10, 0xEC, 0x00,
                                        0x02, 0xEC, 0xEC, 0x00, 0xEC, 0x83, 0x04, 0xEC, 0x8B,
                                        0x00, 0xEC, 0x03, 0x01, 0xEC, 0x03, 0x02};
    // The probe: DATA0 (PID code 3) with the pattern and its CRC16, then an ACK.
    std::vector<std::uint8_t> probe = {0xEC, 0x03, 0x01};
    // The payload is taken from HostControllerProbe itself, so the hand-made probe follows the
    // pattern if that changes.
    const auto& pattern = HostControllerProbe::Pattern();
    std::vector<std::uint8_t> payload(pattern.begin(), pattern.end());
    const usbdk::PacketBytes data =
        usbdk::MakeDataPacket(0xC3, payload.data(), static_cast<std::uint32_t>(payload.size()));
    // Starts at 1 because byte 0 is the PID 0xC3, which the record's header already gives as code
    // 3, its low four bits.
    for (std::uint32_t i = 1; i < data.Length(); ++i) {
        probe.push_back(data[i]);
        // 0xEC introduces a record, so a data byte of that value is sent twice. A packet with two
        // such bytes takes two more bytes in the stream.
        if (data[i] == 0xEC) {
            probe.push_back(0xEC);
        }
    }
    stream.insert(stream.end(), probe.begin(), probe.end());
    stream.insert(stream.end(), {0xEC, 0x02, 0x01, 0xEC, 0x8F});
    // Goes through each pair of cut positions, both ends included, so the stream also arrives
    // whole and with empty transfers. A stream of 3 bytes would give 10 pairs.
    for (std::uint32_t first = 0; first <= stream.size(); ++first) {
        for (std::uint32_t second = first; second <= stream.size(); ++second) {
            const std::vector<std::uint32_t> sizes = {
                first, second - first, static_cast<std::uint32_t>(stream.size()) - second};
            const Outcome fast = DecodeEscapeFramed<MeridianB2StreamDecoder>(stream, sizes);
            ExpectSame(fast,
                       DecodeEscapeFramed<simtest::PlainMeridianB2StreamDecoder>(stream, sizes),
                       "cuts " + std::to_string(first) + " " + std::to_string(second));
            // Agreement alone would also hold if both decoders missed the probe. These checks
            // require that the recording ended, with exactly one stop request and the status for
            // the same host controller.
            ASSERT_TRUE(fast.ended);
            ASSERT_EQ(fast.status,
                      100 + static_cast<int>(usbdk::AnalyzerStatus::SameHostController));
        }
    }
}

// Marker words in the data (a doubled marker), at the end of transfers and before the next
// header, with records that end the recording: hand-made streams the encoder rarely makes.
TEST(InPlaceDecoding, MeridianB6MarkerWordsAtEveryCut) {
    // A short name keeps the word list below readable.
    constexpr std::uint32_t M = MeridianB6StreamDecoder::MarkerWord;
    // Packs a header word: type in the low byte, flags from bit 8, tick from bit 16. For example
    // h(8, 1, 2) is 0x00020108.
    auto h = [](std::uint32_t type, std::uint32_t flags, std::uint32_t tick) {
        return type | (flags << 8) | (tick << 16);
    };
    // A marker before a header starts a record, while two in a row stand for one marker word of
    // data. In the run of five, the meaning of each depends on how many came before it, so a cut
    // there tests what the decoder carries from one transfer to the next.
    const std::vector<std::uint32_t> words = {M,
                                              h(13, 0, 1),
                                              M,
                                              h(8, 1, 2),
                                              0x0201C3EC,
                                              M,
                                              M,
                                              0x04030201,
                                              M,
                                              h(0, 0, 0),
                                              M,
                                              h(8, 1, 5),
                                              0x0000D2D2,
                                              M,
                                              M,
                                              M,
                                              M,
                                              M,
                                              h(15, 6, 9),
                                              M,
                                              h(7, 0, 10),
                                              0x11111111,
                                              M,
                                              h(8, 0, 11),
                                              0x00001EB4,
                                              M,
                                              h(2, 0, 12),
                                              M,
                                              h(13, 0, 13),
                                              M,
                                              h(3, 0, 0)};
    std::vector<std::uint8_t> stream;
    // Writes each word low byte first: 0x0201C3EC becomes 0xEC, 0xC3, 0x01, 0x02.
    for (const std::uint32_t w : words) {
        for (int i = 0; i < 4; ++i) {
            stream.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
        }
    }
    // Both cuts move in steps of 4 so that transfers hold whole words. The 31 words give 32
    // positions and so 528 pairs.
    for (std::uint32_t first = 0; first <= stream.size(); first += 4) {
        for (std::uint32_t second = first; second <= stream.size(); second += 4) {
            const std::vector<std::uint32_t> sizes = {
                first, second - first, static_cast<std::uint32_t>(stream.size()) - second};
            ExpectSame(DecodeWords<MeridianB6StreamDecoder>(stream, sizes),
                       DecodeWords<simtest::PlainMeridianB6StreamDecoder>(stream, sizes),
                       "cuts " + std::to_string(first) + " " + std::to_string(second));
        }
    }
}

// Creates one set of the three tests above for each scenario.
INSTANTIATE_TEST_SUITE_P(Scenarios, EveryScenario, testing::ValuesIn(TrafficScenario::All()),
                         [](const testing::TestParamInfo<ScenarioInfo>& info) {
                             std::string name;
                             for (const wchar_t c : std::wstring(info.param.name)) {
                                 // GoogleTest does not allow a hyphen in a test name, so it
                                 // becomes an underscore; the cast expects the rest of the name to
                                 // be ASCII.
                                 name += c == L'-' ? '_' : static_cast<char>(c);
                             }
                             return name;
                         });

} // namespace
