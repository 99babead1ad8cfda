/*
 * Checks the text side of the trigger settings: a value applied by section, group and item name
 * must read back from the record as the expected text. Most tests go through ApplyTriggerSetting
 * and GetTriggerSettingText, which share nothing but the record passed to them. The binder tests
 * work one level lower, where Apply looks up a descriptor in a list and hands it to SetValue,
 * which changes the record. They fix how names are compared, what a descriptor of the wrong kind
 * does and how long the descriptor is held.
 */
#include "hw/trigger/TriggerSettings.h"

#include "hw/trigger/ActionBinder.h"
#include "hw/trigger/ChoiceDescriptor.h"
#include "hw/trigger/ChoiceTables.h"
#include "hw/trigger/DescriptorCatalogue.h"
#include "hw/trigger/PacketErrorBinder.h"
#include "hw/trigger/RangeDescriptor.h"
#include "hw/trigger/SequencerBinder.h"
#include "tests/hw/trigger/TriggerTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// What the default record reads back as, for the items that do not read "Don't Care".
std::wstring DefaultText(const TriggerSettingName& name) {
    const std::wstring group = name.group;
    const std::wstring item = name.item;
    // Keys are compared exactly, so they must be spelled as AllTriggerSettings spells the items,
    // "4st event" included. A key that differs is not found, and the item is then expected to read
    // "Don't Care".
    static const std::map<std::wstring, std::wstring> byItem = {
        {L"Recording control", L"No Action"},
        {L"Trigger out", L"No"},
        {L"Restart counter 0", L"No"},
        {L"Restart counter 1", L"No"},
        {L"Event", L"None"},
        {L"Counter Match Value", L"0"},
        {L"1st event", L"None"},
        {L"2nd event", L"None"},
        {L"3rd event", L"None"},
        {L"4st event", L"None"},
        {L"Output Enable", L"No"},
        {L"Polarity", L"Active High"},
        {L"Initial Recording State", L"Enabled"},
    };
    // "Mode" exists in two groups with different defaults, so the item name alone cannot pick the
    // text.
    if (item == L"Mode") {
        return group == L"Trigger Conditions" ? L"Normal" : L"Pulse";
    }
    const auto found = byItem.find(item);
    return found != byItem.end() ? found->second : L"Don't Care";
}

TEST(TriggerSettingsTest, DefaultRecordReadsBackEveryItem) {
    const TriggerConfiguration record = DefaultTriggerConfiguration();
    const std::vector<TriggerSettingName> names = AllTriggerSettings();
    // With no names the loop below would pass without checking anything.
    ASSERT_FALSE(names.empty());
    for (const TriggerSettingName& name : names) {
        EXPECT_EQ(GetTriggerSettingText(record, name.section, name.group, name.item),
                  DefaultText(name))
            << testing::PrintToString(std::wstring(name.group)) << " / "
            << testing::PrintToString(std::wstring(name.item));
    }
}

// The values go into one record one after another, so a case can show whether a later value
// replaces, joins or leaves an earlier one.
struct ReadBackCase {
    const wchar_t* section;
    const wchar_t* group;
    const wchar_t* item;
    std::initializer_list<const wchar_t*> values; // applied in order
    const wchar_t* expected;
};

// Numbers stop at the item's highest value: frame number 5000 reads 2047 and endpoint 99 reads 15.
// Recording controls replace each other, but "Don't Care" does not clear a PID match already set,
// and a counter given two events reads "None". An event name that is not known reads "Packet Error
// Event" in a sequencer step. Pattern values lose the bits outside their mask, so 12;F0 reads
// 10;F0. An item asked for under the wrong section or group gives an empty text, even if it exists
// elsewhere.
const ReadBackCase kReadBackCases[] = {
    {L"External Events",
     L"Frame Packets",
     L"Frame Number",
     {L"Match if Less than 64"},
     L"Match if Less than 64"},
    {L"External Events",
     L"Frame Packets",
     L"Frame Number",
     {L"Match if Greater than 5000"},
     L"Match if Greater than 2047"},
    {L"External Events",
     L"Token Packets",
     L"Endpoint Number",
     {L"Match if Not Equal to 99"},
     L"Match if Not Equal to 15"},
    {L"External Events",
     L"Split Packets",
     L"Hub Port",
     {L"Match if Equal to 0"},
     L"Match if Equal to 0"},
    {L"External Events", L"Data Packets", L"Data Size", {L"Match if Not Used 5"}, L"Don't Care"},
    {L"External Events", L"Token Packets", L"Token IN PID", {L"match", L"Don't Care"}, L"Match"},
    {L"External Events",
     L"Packet Errors",
     L"Recording control",
     {L"Toggle Recording", L"Stop Recording"},
     L"Stop Recording"},
    {L"Counters",
     L"Counter 0",
     L"Recording control",
     {L"Stop Recording", L"Start Recording"},
     L"Start Recording"},
    {L"Sequencers", L"Sequencer 1", L"Restart counter 0", {L"YES"}, L"Yes"},
    {L"Counters", L"Counter 1", L"Event", {L"Sequencer 3 Event"}, L"Sequencer 3 Event"},
    {L"Counters", L"Counter 1", L"Event", {L"Token Packet Event", L"Data Packet Event"}, L"None"},
    {L"Counters", L"Counter 0", L"Counter Match Value", {L"70000"}, L"65535"},
    {L"Counters", L"Counter 0", L"Counter Match Value", {L"-1"}, L"65535"},
    {L"Sequencers", L"Sequencer 2", L"3rd event", {L"Sequencer 3 Event"}, L"Sequencer 3 Event"},
    {L"Sequencers", L"Sequencer 2", L"1st event", {L"Nothing"}, L"Packet Error Event"},
    {L"External Events",
     L"Split Packets",
     L"Endpoint Type",
     {L"Match if Isochronous"},
     L"Match if Isochronous"},
    {L"External Events", L"Split Packets", L"Split Type", {L"Match if 0"}, L"Match if 0"},
    {L"External Events", L"Split Packets", L"CRC", {L"Match if Invalid"}, L"Match if Invalid"},
    {L"External Events",
     L"Data Packets",
     L"Data Pattern",
     {L"12;F0 34;FF"},
     L"10;F0 34;FF 00;00 00;00 00;00 00;00 00;00 00;00 00;00 00;00 00;00 00;00 00;00 00;00 "
     L"00;00 00;00"},
    {L"External Events", L"Trigger Conditions", L"Mode", {L"Single Shot"}, L"Single Shot"},
    {L"Configuration", L"Trigger Connector", L"Polarity", {L"Active Low"}, L"Active Low"},
    {L"Configuration", L"Trigger Connector", L"Mode", {L"Toggle"}, L"Toggle"},
    {L"Configuration", L"Recording", L"Initial Recording State", {L"disabled"}, L"Disabled"},
    {L"External Events", L"Token Packets", L"No Such Item", {L"Match"}, L""},
    {L"Configuration", L"Recording", L"Trigger out", {L"Yes"}, L""},
    {L"Elsewhere", L"Recording", L"Initial Recording State", {L"Disabled"}, L""},
};

TEST(TriggerSettingsTest, SetItemsReadBack) {
    for (const ReadBackCase& c : kReadBackCases) {
        TriggerConfiguration record = DefaultTriggerConfiguration();
        for (const wchar_t* value : c.values) {
            ApplyTriggerSetting(record, c.section, c.group, c.item, value);
        }
        EXPECT_EQ(GetTriggerSettingText(record, c.section, c.group, c.item), c.expected)
            << testing::PrintToString(std::wstring(c.item));
    }
}

TEST(TriggerSettingsTest, RecordValuesOutsideTheTablesReadBack) {
    TriggerConfiguration record = DefaultTriggerConfiguration();
    record.splitEndpointType = 0x03;          // both bit matches "Match if 1"
    // The value is 0x04 | 0x38 = 0x3C: the low three bits hold the device address operator and the
    // next three the endpoint operator. The numbers 9 and 2 still appear in the text although
    // neither operator is used.
    record.tokenOperators = 0x04 | 0x07 << 3; // operators 4 and 7 are unused
    record.tokenDeviceAddress = 9;
    record.tokenEndpoint = 2;
    EXPECT_EQ(GetTriggerSettingText(record, L"External Events", L"Split Packets", L"Endpoint Type"),
              L"");
    EXPECT_EQ(
        GetTriggerSettingText(record, L"External Events", L"Token Packets", L"Device Address"),
        L"Match if Not Used 9");
    EXPECT_EQ(
        GetTriggerSettingText(record, L"External Events", L"Token Packets", L"Endpoint Number"),
        L"Match if Not Used 2");
}

// Apply finds the descriptor in any case, yet the record changes only if the caller's own spelling
// passes the exact comparison in SetValue. "low level ERROR" therefore leaves packetErrors at 0,
// while "Low Level Error" sets 0x02.
TEST(SettingGroupBinderTest, SetValueComparesNamesExactlyApplyFindsThemInAnyCase) {
    const DescriptorCatalogue& lists = GetDescriptorCatalogue();
    TriggerConfiguration record = DefaultTriggerConfiguration();
    PacketErrorBinder binder(record);
    const SettingDescriptorRef pidError = FindDescriptor(lists.PacketErrors, L"PID Error");
    ASSERT_TRUE(pidError);

    binder.SetValue(L"PID error", L"Match", *pidError);
    EXPECT_EQ(record.packetErrors, 0);
    binder.Apply(L"low level ERROR", L"Match", lists.PacketErrors);
    EXPECT_EQ(record.packetErrors, 0);
    binder.Apply(L"Low Level Error", L"Match", lists.PacketErrors);
    EXPECT_EQ(record.packetErrors, 0x02);
    // The Actions list has no "PID Error", so the lookup fails and the bits set before stay as
    // they are.
    binder.Apply(L"PID Error", L"Match", lists.Actions);
    EXPECT_EQ(record.packetErrors, 0x02);
    // The name selects the bit to read and the descriptor only supplies the texts, so the "PID
    // Error" descriptor serves for another item.
    EXPECT_EQ(binder.GetValueText(L"Low Level Error", *pidError), L"Match");
}

TEST(SettingGroupBinderTest, DescriptorOfAnotherKindChangesNothing) {
    TriggerConfiguration record = DefaultTriggerConfiguration();
    const RangeDescriptor range(L"PID Error", L"", 2);
    PacketErrorBinder(record).SetValue(L"PID Error", L"Match", range);
    const ChoiceDescriptor choice(L"Trigger out", YesNoChoices, L"");
    SequencerBinder sequencer(record, 0);
    // The Yes/No choices do not contain this event name. Mask bit 4 (0x10) is still set, and the
    // first step's nibble goes from F to 0, which turns byte 28 from 0xFF into 0xF0.
    sequencer.SetValue(L"1st event", L"Data Packet Event", choice);
    // The sequencer adds the named event to its mask before it looks at the item.
    EXPECT_EQ(BytesOf(record), DefaultBytesWith({{28, 0xF0}, {36, 0x10}}));
    EXPECT_EQ(PacketErrorBinder(record).GetValueText(L"PID Error", range), L"");
}

// Apply must own a reference to the descriptor for the length of the SetValue call and drop it
// afterwards. The use count seen from inside the call, compared with the count before and after,
// shows both.
TEST(SettingGroupBinderTest, ApplyHoldsTheDescriptorWhileSettingIt) {
    const DescriptorCatalogue& lists = GetDescriptorCatalogue();
    const SettingDescriptorRef before = FindDescriptor(lists.Actions, L"Trigger out");
    const long uses = before.use_count();

    class CountingBinder final : public SettingGroupBinder {
    public:
        explicit CountingBinder(const SettingDescriptorRef& watched) : watched_(watched) {}
        void SetValue(std::wstring_view, std::wstring_view, const SettingDescriptor&) override {
            usesDuringCall = watched_.use_count();
        }
        std::wstring GetValueText(std::wstring_view, const SettingDescriptor&) const override {
            return {};
        }
        // Stays 0 if Apply never reaches SetValue, which fails the test because the count expected
        // there is at least 2.
        long usesDuringCall = 0;

    private:
        // Held by reference because a copied pointer would itself raise the count being measured.
        const SettingDescriptorRef& watched_;
    };

    CountingBinder binder(before);
    binder.Apply(L"TRIGGER OUT", L"Yes", lists.Actions);
    EXPECT_EQ(binder.usesDuringCall, uses + 1);
    EXPECT_EQ(before.use_count(), uses);
}

} // namespace
