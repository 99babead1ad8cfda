/*
 * Pins down what the trigger descriptor catalogue offers to the code that reads trigger files: the
 * names in each list, the kind of descriptor behind a name, and the two-way lookup between choice
 * texts and numbers. Lists() hands out the shared catalogue and NamesOf flattens one of its lists
 * for comparison. The later tests go through FindDescriptor, then cast the result to a concrete
 * descriptor to reach its count, size, choices or help text. Nothing here changes the catalogue,
 * so the tests can run in any order.
 */
#include "hw/trigger/ChoiceDescriptor.h"
#include "hw/trigger/ChoiceTables.h"
#include "hw/trigger/DescriptorCatalogue.h"
#include "hw/trigger/PatternDescriptor.h"
#include "hw/trigger/RangeDescriptor.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

const DescriptorCatalogue& Lists() {
    return GetDescriptorCatalogue();
}

// Copies the names into owned strings, so that EXPECT_EQ compares text and order rather than
// pointers and can print both lists when they differ.
std::vector<std::wstring> NamesOf(const DescriptorList& list) {
    std::vector<std::wstring> names;
    for (const SettingDescriptorRef& d : list.Entries()) {
        names.emplace_back(d->GetName());
    }
    return names;
}

// The item names are the keys of trigger configuration files, so their spelling and order
// are part of the file format.
TEST(DescriptorCatalogueTest, ListsHoldTheFileKeysInOrder) {
    using Names = std::vector<std::wstring>;
    // Each row refers to a list inside the catalogue instead of copying it, so the catalogue has
    // to outlive the table.
    const struct {
        const DescriptorList& list;
        Names names;
    } cases[] = {
        {Lists().Actions,
         {L"Recording control", L"Trigger out", L"Restart counter 0", L"Restart counter 1"}},
        {Lists().PacketErrors, {L"PID Error", L"Low Level Error"}},
        {Lists().FramePackets, {L"Frame Number", L"CRC"}},
        {Lists().SplitPackets,
         {L"Split Type", L"Hub Address", L"Hub Port", L"Endpoint Type", L"S", L"E", L"CRC"}},
        {Lists().TokenPackets,
         {L"Token IN PID", L"Token OUT PID", L"Token SETUP PID", L"Token PING PID",
          L"Device Address", L"Endpoint Number", L"CRC"}},
        {Lists().DataPackets,
         {L"Data DATA0 PID", L"Data DATA1 PID", L"Data DATA2 PID", L"Data MDATA PID", L"Data Size",
          L"Data Pattern", L"CRC"}},
        {Lists().HandshakePackets,
         {L"Handshake ACK PID", L"Handshake NAK PID", L"Handshake STALL PID", L"Handshake NYET PID",
          L"Handshake ERR PID"}},
        {Lists().BusConditions,
         {L"Start Reset", L"Stop Reset", L"Start Suspend", L"Stop Suspend", L"Keep Alive",
          L"High Speed Handshake Success", L"High Speed Handshake Failure", L"Power On",
          L"Power Off", L"Single Ended One"}},
        {Lists().TriggerConditions, {L"Rising Edge", L"Falling Edge", L"Mode"}},
        {Lists().Counter, {L"Event", L"Counter Match Value"}},
        {Lists().Sequencer, {L"1st event", L"2nd event", L"3rd event", L"4st event"}},
        {Lists().TriggerConnector, {L"Output Enable", L"Polarity", L"Mode"}},
        {Lists().Recording, {L"Initial Recording State"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NamesOf(c.list), c.names);
    }
}

TEST(DescriptorCatalogueTest, KindsCarryTheirData) {
    // Gives -1 both for a name that is not in the list and for one that is not a range, because
    // dynamic_cast turns a null pointer and a wrong type alike into null. The raw pointer is used
    // after the reference returned by FindDescriptor is gone, which relies on the catalogue
    // keeping its descriptors alive.
    const auto range = [](const DescriptorList& list, const wchar_t* name) {
        const auto* d = dynamic_cast<const RangeDescriptor*>(FindDescriptor(list, name).get());
        return d == nullptr ? -1 : d->GetCount();
    };
    // The count is one more than the largest number a file can set: with 2048 frame numbers, the
    // file tests see 5000 capped to 2047.
    EXPECT_EQ(range(Lists().FramePackets, L"Frame Number"), 2048);
    EXPECT_EQ(range(Lists().SplitPackets, L"Hub Port"), 128);
    EXPECT_EQ(range(Lists().TokenPackets, L"Endpoint Number"), 16);
    EXPECT_EQ(range(Lists().Counter, L"Counter Match Value"), 65536);

    const auto* pattern = dynamic_cast<const PatternDescriptor*>(
        FindDescriptor(Lists().DataPackets, L"Data Pattern").get());
    ASSERT_NE(pattern, nullptr);
    EXPECT_EQ(pattern->GetSize(), 16);

    // The choices are compared by address, so an item must use the very table named here; a second
    // table with equal texts would fail.
    const auto choices = [](const DescriptorList& list, const wchar_t* name) {
        const auto* d = dynamic_cast<const ChoiceDescriptor*>(FindDescriptor(list, name).get());
        return d == nullptr ? nullptr : d->GetChoices();
    };
    // The two "Mode" and four "CRC" items each resolve within their own list.
    EXPECT_EQ(choices(Lists().TriggerConditions, L"Mode"), InputModeChoices);
    EXPECT_EQ(choices(Lists().TriggerConnector, L"Mode"), OutputModeChoices);
    EXPECT_EQ(choices(Lists().SplitPackets, L"CRC"), CrcChoices);
    EXPECT_EQ(choices(Lists().Counter, L"Event"), EventMaskChoices);
    EXPECT_EQ(choices(Lists().Sequencer, L"4st event"), EventChoices);
    EXPECT_EQ(choices(Lists().SplitPackets, L"S"), BitMatchChoices);

    const auto* hubPort = dynamic_cast<const RangeDescriptor*>(
        FindDescriptor(Lists().SplitPackets, L"Hub Port").get());
    ASSERT_NE(hubPort, nullptr);
    EXPECT_STREQ(hubPort->GetHelp(), L"Specifies the hub port citeria.");
}

// Only letter case is forgiven. A trailing space, an empty name, a name from another list and a
// no-break space in place of the plain one each find nothing, and "4th event" does not stand in
// for the key "4st event".
TEST(FindDescriptorTest, FoldsAsciiCaseOnly) {
    const struct {
        const DescriptorList& list;
        const wchar_t* name;
        const wchar_t* found; // null: not found
    } cases[] = {
        {Lists().Actions, L"trigger OUT", L"Trigger out"},
        {Lists().Counter, L"Event ", nullptr},
        {Lists().Counter, L"", nullptr},
        {Lists().Sequencer, L"4ST EVENT", L"4st event"},
        {Lists().Sequencer, L"4th event", nullptr},
        {Lists().FramePackets, L"crc", L"CRC"},
        {Lists().FramePackets, L"Token IN PID", nullptr},
        {Lists().PacketErrors, L"PID\u00A0Error", nullptr},
    };
    for (const auto& c : cases) {
        const SettingDescriptorRef d = FindDescriptor(c.list, c.name);
        if (c.found == nullptr) {
            EXPECT_FALSE(d) << testing::PrintToString(std::wstring(c.name));
        } else {
            // Must be an ASSERT, since the next line dereferences the descriptor.
            ASSERT_TRUE(d) << testing::PrintToString(std::wstring(c.name));
            EXPECT_STREQ(d->GetName(), c.found);
        }
    }
}

// Choice texts ignore case as well, but a text that is not found gives 0, the same number "Packet
// Error Event" has. A caller therefore cannot tell the two apart by the result: "Active High "
// with its trailing space comes back as 0, which is Active Low.
TEST(ChoiceLookupTest, FindChoiceValueAndChoiceText) {
    EXPECT_EQ(FindChoiceValue(BitMatchChoices, L"match if 1"), 2);
    EXPECT_EQ(FindChoiceValue(BitMatchChoices, L"Match if 2"), 0);
    EXPECT_EQ(FindChoiceValue(EventChoices, L"NONE"), 15);
    EXPECT_EQ(FindChoiceValue(EventChoices, L"Packet Error Event"), 0);
    EXPECT_EQ(FindChoiceValue(EventMaskChoices, L"sequencer 3 event"), 8192);
    EXPECT_EQ(FindChoiceValue(PolarityChoices, L"Active High "), 0);

    // The way back yields a text even for a number that matches no single choice: 3 has two mask
    // bits set and reads as None, while 8192 is 1 << 13 and names one event.
    EXPECT_STREQ(ChoiceText(EventMaskChoices, 3), L"None");
    EXPECT_STREQ(ChoiceText(EventMaskChoices, 8192), L"Sequencer 3 Event");
    EXPECT_STREQ(ChoiceText(PolarityChoices, 0), L"Active Low");
    EXPECT_STREQ(ChoiceText(PolarityChoices, 7), L"Active High");
    EXPECT_STREQ(ChoiceText(ComparisonChoices, 5), L"Less than");
    EXPECT_STREQ(ChoiceText(RecordingControlChoices, 3), L"Toggle Recording");
}

} // namespace
