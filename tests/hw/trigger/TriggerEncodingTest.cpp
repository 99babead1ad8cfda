#include "hw/trigger/TriggerEncoding.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

std::vector<std::uint8_t> DefaultPayload() {
    std::vector<std::uint8_t> bytes(91, 0x00);
    bytes[19] = 0x04;
    std::fill(bytes.begin() + 28, bytes.begin() + 36, 0xFF);
    return bytes;
}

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
    std::memset(&record, 0xA5, sizeof record);
    ResetTriggerConfiguration(record);
    EXPECT_EQ(EncodeTriggerConfiguration(record), DefaultPayload());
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

    std::vector<std::uint8_t> expected = DefaultPayload();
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
        TriggerConfiguration record = DefaultTriggerConfiguration();
        reinterpret_cast<std::uint8_t*>(&record)[offset] = 0x20;
        EXPECT_TRUE(IsTriggerInUse(record)) << "offset " << offset;
    }
}

} // namespace
