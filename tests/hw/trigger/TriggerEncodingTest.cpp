/*
 * Pins down how a trigger record becomes the 91-byte payload sent to a unit, and when a trigger
 * counts as in use. Expected payloads start from DefaultBytes with single bytes replaced, so the
 * offsets used here are payload positions. The first tests set record fields directly. The
 * parameterized ones start from file text and run the whole path: reading into a default record,
 * encoding it, then checking whether it is in use.
 */
#include "hw/trigger/TriggerEncoding.h"

#include "hw/trigger/TriggerConfigurationFile.h"
#include "tests/hw/trigger/TriggerTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

namespace {

// The highest nibble that is not F fixes the span to reverse, and an F below it moves like any
// other nibble. 0xFF5F spans two nibbles and becomes 0xFFF5, while 0xF0F1 spans three and becomes
// 0xF1F0.
TEST(ReverseSequenceOrderTest, ReversesUpToTheHighestUsedNibble) {
    const struct {
        std::uint16_t word;
        std::uint16_t reversed;
    } cases[] = {
        {0xFF53, 0xFF35}, {0xF210, 0xF012}, {0x3210, 0x0123}, {0xFF5F, 0xFFF5},
        {0xFFF7, 0xFFF7}, {0xFFFF, 0xFFFF}, {0x0FFF, 0xFFF0}, {0xF0F1, 0xF1F0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReverseSequenceOrder(c.word), c.reversed) << std::hex << c.word;
    }
}

TEST(EncodeTriggerConfigurationTest, DefaultRecordGivesTheDefaultPayload) {
    TriggerConfiguration record{};
    // A byte that the reset left alone would stay 0xA5 and show up in the comparison.
    std::memset(&record, 0xA5, sizeof record);
    ResetTriggerConfiguration(record);
    EXPECT_EQ(EncodeTriggerConfiguration(record), DefaultBytes());
}

TEST(EncodeTriggerConfigurationTest, ReversesOnlyTheSequenceWordsAndLeavesTheRecord) {
    TriggerConfiguration record = DefaultTriggerConfiguration();
    const std::uint16_t words[4] = {0xFF53, 0x3210, 0xFFF7, 0xF210};
    for (int i = 0; i < 4; ++i) {
        WriteWord(record.sequenceWords[i], words[i]);
    }
    WriteWord(record.sequencerMasks[0], 0x0028);
    record.sequencerActions[0] = 0x08;
    const TriggerConfiguration before = record;

    std::vector<std::uint8_t> expected = DefaultBytes();
    // The payload holds each word low byte first: 0xFF53 reverses to 0xFF35, so 0x35 comes before
    // 0xFF.
    const std::uint8_t reversed[8] = {0x35, 0xFF, 0x23, 0x01, 0xF7, 0xFF, 0x12, 0xF0};
    std::copy(std::begin(reversed), std::end(reversed), expected.begin() + 28);
    expected[36] = 0x28;
    expected[44] = 0x08;

    EXPECT_EQ(EncodeTriggerConfiguration(record), expected);
    EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0);
}

TEST(IsTriggerInUseTest, OnlyActionBytesCount) {
    EXPECT_FALSE(IsTriggerInUse(DefaultTriggerConfiguration()));

    // Every byte outside the action sets, set to all ones, still leaves the trigger unused.
    TriggerConfiguration criteria{};
    std::memset(&criteria, 0xFF, sizeof criteria);
    std::memset(criteria.eventActions, 0, sizeof criteria.eventActions);
    std::memset(criteria.sequencerActions, 0, sizeof criteria.sequencerActions);
    std::memset(criteria.counterActions, 0, sizeof criteria.counterActions);
    EXPECT_FALSE(IsTriggerInUse(criteria));

    const std::size_t actionOffsets[] = {20, 23, 27, 44, 47, 56, 57};
    for (std::size_t offset : actionOffsets) {
        // Starting from a fresh default record keeps a byte set for one offset from hiding a miss
        // at the next.
        TriggerConfiguration record = DefaultTriggerConfiguration();
        reinterpret_cast<std::uint8_t*>(&record)[offset] = 0x20;
        EXPECT_TRUE(IsTriggerInUse(record)) << "offset " << offset;
    }
}

// Copying a case copies only the initializer_list's view of its bytes, so the table that owns them
// needs static storage.
struct PayloadCase {
    const char* name;
    const char* lines;
    std::initializer_list<ByteAt> payload; // bytes that differ from the default payload
    bool inUse;
};

void PrintTo(const PayloadCase& c, std::ostream* os) {
    *os << c.name;
}

// Event numbers fill the sequence word from its low nibble and also select mask bits. Token (3)
// and handshake (5) build 0xFF53, sent as 0xFF35, with the mask 1 << 3 | 1 << 5 = 0x28.
const PayloadCase kPayloadCases[] = {
    {"SingleEventStaysInPlace",
     "Sequencers:=Sequencer 0:=x:=1st event:=Token Packet Event\n",
     {{28, 0xF3}, {29, 0xFF}, {36, 0x08}, {37, 0x00}},
     false},
    {"TwoEventsReversed",
     "Sequencers:=Sequencer 0:=x:=1st event:=Token Packet Event\n"
     "Sequencers:=Sequencer 0:=x:=2nd event:=Handshake Packet Event\n"
     "Sequencers:=Sequencer 0:=x:=Trigger out:=Yes\n",
     {{28, 0x35}, {29, 0xFF}, {36, 0x28}, {44, 0x08}},
     true},
    {"TokenCriteriaWithStart",
     "External Events:=Token Packets:=x:=Token IN PID:=Match\n"
     "External Events:=Token Packets:=x:=Device Address:=Match if Equal to 5\n"
     "External Events:=Token Packets:=x:=Recording control:=Start Recording\n",
     {{8, 0x01}, {9, 0x05}, {11, 0x01}, {23, 0x01}},
     true},
    {"CounterActionAloneIsInUse",
     "Counters:=Counter 1:=x:=Restart counter 0:=Yes\n",
     {{57, 0x10}},
     true},
    {"CriteriaWithoutActionsAreNotInUse",
     "External Events:=Handshake Packets:=x:=Handshake NAK PID:=Match\n"
     "Counters:=Counter 0:=x:=Counter Match Value:=3\n"
     "Configuration:=Recording:=x:=Initial Recording State:=Disabled\n",
     {{15, 0x02}, {48, 0x03}, {58, 0x01}},
     false},
};

class TriggerPayloadTest : public testing::TestWithParam<PayloadCase> {};

TEST_P(TriggerPayloadTest, FileGivesThePayload) {
    const PayloadCase& c = GetParam();
    TriggerConfiguration record = DefaultTriggerConfiguration();
    std::istringstream in(std::string("header\n") + c.lines);
    ReadTriggerConfiguration(in, record);
    EXPECT_EQ(EncodeTriggerConfiguration(record), DefaultBytesWith(c.payload));
    EXPECT_EQ(IsTriggerInUse(record), c.inUse);
}

// GoogleTest takes only letters, digits and underscores in these names and needs them unique,
// which binds PayloadCase::name too.
INSTANTIATE_TEST_SUITE_P(Files, TriggerPayloadTest, testing::ValuesIn(kPayloadCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
