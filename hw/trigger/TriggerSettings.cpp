/*
 * Turns a section, group and item name into reads and writes of a TriggerConfiguration. The name
 * pair is looked up in kGroups, whose row gives a kind and an index; these pick the actions byte,
 * if the group has one, and the binder with its descriptor list. Applying a setting, reading its
 * text and listing the names share this path, so they agree on which groups exist. The binders are
 * built afresh for each call and point into the record passed in, which must outlive them.
 */
#include "hw/trigger/TriggerSettings.h"

#include "hw/trigger/ActionBinder.h"
#include "hw/trigger/BusConditionBinder.h"
#include "hw/trigger/CounterBinder.h"
#include "hw/trigger/DataPacketBinder.h"
#include "hw/trigger/DescriptorCatalogue.h"
#include "hw/trigger/FramePacketBinder.h"
#include "hw/trigger/HandshakePacketBinder.h"
#include "hw/trigger/InputTriggerBinder.h"
#include "hw/trigger/PacketErrorBinder.h"
#include "hw/trigger/RecordingBinder.h"
#include "hw/trigger/SequencerBinder.h"
#include "hw/trigger/SplitPacketBinder.h"
#include "hw/trigger/TokenPacketBinder.h"
#include "hw/trigger/TriggerConnectorBinder.h"

namespace {

// A new kind needs a look at both switches below. WithGroupBinder has no default, so a kind
// without a case there would never reach `use`; in ActionsOf it would fall into the default and
// index eventActions.
enum class GroupKind {
    PacketErrors,
    FramePackets,
    SplitPackets,
    TokenPackets,
    DataPackets,
    HandshakePackets,
    BusConditions,
    TriggerConditions,
    Counter,
    Sequencer,
    Recording,
    TriggerConnector,
};

// The names point to string literals, so they stay valid after being copied into a
// TriggerSettingName.
struct Group {
    const wchar_t* section;
    const wchar_t* name;
    GroupKind kind;
    int index; // the event group's, counter's or sequencer's number
};

constexpr const wchar_t* kExternalEvents = L"External Events";
constexpr const wchar_t* kCounters = L"Counters";
constexpr const wchar_t* kSequencers = L"Sequencers";
constexpr const wchar_t* kConfiguration = L"Configuration";

// Row order is the order in which AllTriggerSettings lists the names. The index restarts in each
// section because it selects within that section's own array: 0 to 7 in eventActions, 0 to 1 in
// counterActions, 0 to 3 in sequencerActions. The two configuration rows carry a 0 that is not
// read.
constexpr Group kGroups[] = {
    {kExternalEvents, L"Packet Errors", GroupKind::PacketErrors, 0},
    {kExternalEvents, L"Frame Packets", GroupKind::FramePackets, 1},
    {kExternalEvents, L"Split Packets", GroupKind::SplitPackets, 2},
    {kExternalEvents, L"Token Packets", GroupKind::TokenPackets, 3},
    {kExternalEvents, L"Data Packets", GroupKind::DataPackets, 4},
    {kExternalEvents, L"Handshake Packets", GroupKind::HandshakePackets, 5},
    {kExternalEvents, L"Bus Conditions", GroupKind::BusConditions, 6},
    {kExternalEvents, L"Trigger Conditions", GroupKind::TriggerConditions, 7},
    {kCounters, L"Counter 0", GroupKind::Counter, 0},
    {kCounters, L"Counter 1", GroupKind::Counter, 1},
    {kSequencers, L"Sequencer 0", GroupKind::Sequencer, 0},
    {kSequencers, L"Sequencer 1", GroupKind::Sequencer, 1},
    {kSequencers, L"Sequencer 2", GroupKind::Sequencer, 2},
    {kSequencers, L"Sequencer 3", GroupKind::Sequencer, 3},
    {kConfiguration, L"Recording", GroupKind::Recording, 0},
    {kConfiguration, L"Trigger Connector", GroupKind::TriggerConnector, 0},
};

// Both names must match, case included: "Counters" with "Sequencer 0" finds nothing. The result
// points into the static table, so it may be kept.
const Group* FindGroup(std::wstring_view section, std::wstring_view name) {
    for (const Group& group : kGroups) {
        if (section == group.section && name == group.name) {
            return &group;
        }
    }
    return nullptr;
}

// The group's actions byte; null for the configuration groups, which have no actions.
std::uint8_t* ActionsOf(TriggerConfiguration& record, const Group& group) {
    switch (group.kind) {
    case GroupKind::Counter:
        return &record.counterActions[group.index];
    case GroupKind::Sequencer:
        return &record.sequencerActions[group.index];
    case GroupKind::Recording:
    case GroupKind::TriggerConnector:
        return nullptr;
    // The eight external event kinds share this case, with the index telling them apart: "Data
    // Packets" has index 4 and gets eventActions[4].
    default:
        return &record.eventActions[group.index];
    }
}

// Builds the group's own binder over `record` and calls use(binder, list).
template <typename Use>
void WithGroupBinder(TriggerConfiguration& record, const Group& group, Use&& use) {
    // Each binder is a local of its case, so `use` must be done with it on return and must not
    // keep a reference to it.
    const DescriptorCatalogue& lists = GetDescriptorCatalogue();
    switch (group.kind) {
    case GroupKind::PacketErrors: {
        PacketErrorBinder binder(record);
        use(binder, lists.PacketErrors);
        break;
    }
    case GroupKind::FramePackets: {
        FramePacketBinder binder(record);
        use(binder, lists.FramePackets);
        break;
    }
    case GroupKind::SplitPackets: {
        SplitPacketBinder binder(record);
        use(binder, lists.SplitPackets);
        break;
    }
    case GroupKind::TokenPackets: {
        TokenPacketBinder binder(record);
        use(binder, lists.TokenPackets);
        break;
    }
    case GroupKind::DataPackets: {
        DataPacketBinder binder(record);
        use(binder, lists.DataPackets);
        break;
    }
    case GroupKind::HandshakePackets: {
        HandshakePacketBinder binder(record);
        use(binder, lists.HandshakePackets);
        break;
    }
    case GroupKind::BusConditions: {
        BusConditionBinder binder(record);
        use(binder, lists.BusConditions);
        break;
    }
    case GroupKind::TriggerConditions: {
        InputTriggerBinder binder(record);
        use(binder, lists.TriggerConditions);
        break;
    }
    case GroupKind::Counter: {
        // One binder type serves several groups here, so it also needs the index to know which
        // counter of the record it works on; the sequencers are handled the same way.
        CounterBinder binder(record, group.index);
        use(binder, lists.Counter);
        break;
    }
    case GroupKind::Sequencer: {
        SequencerBinder binder(record, group.index);
        use(binder, lists.Sequencer);
        break;
    }
    case GroupKind::Recording: {
        RecordingBinder binder(record);
        use(binder, lists.Recording);
        break;
    }
    case GroupKind::TriggerConnector: {
        TriggerConnectorBinder binder(record);
        use(binder, lists.TriggerConnector);
        break;
    }
    }
}

} // namespace

void ApplyTriggerSetting(TriggerConfiguration& record, std::wstring_view section,
                         std::wstring_view group, std::wstring_view item,
                         std::wstring_view valueText) {
    const Group* found = FindGroup(section, group);
    if (found == nullptr) {
        return;
    }
    // The action binder does not end the call: the group's own binder gets the same item and text
    // afterwards, whichever of the two the item belongs to.
    if (std::uint8_t* actions = ActionsOf(record, *found)) {
        ActionBinder(actions).Apply(item, valueText, GetDescriptorCatalogue().Actions);
    }
    WithGroupBinder(record, *found, [&](SettingGroupBinder& binder, const DescriptorList& list) {
        binder.Apply(item, valueText, list);
    });
}

std::wstring GetTriggerSettingText(const TriggerConfiguration& record, std::wstring_view section,
                                   std::wstring_view group, std::wstring_view item) {
    const Group* found = FindGroup(section, group);
    if (found == nullptr) {
        return {};
    }
    // Binders point into a record they may write; reading goes through a copy.
    TriggerConfiguration copy = record;
    // Points into the copy, not into the caller's record, so the copy has to live until the text
    // is built.
    std::uint8_t* actions = ActionsOf(copy, *found);
    if (actions != nullptr) {
        // The shared action list is searched first and a hit returns at once, so for an item name
        // found in both lists the action's text would win.
        if (const SettingDescriptorRef d = FindDescriptor(GetDescriptorCatalogue().Actions, item)) {
            return ActionBinder(actions).GetValueText(item, *d);
        }
    }
    // Stays empty when the group's list has no such item, so the caller sees the same result for
    // an unknown item as for an unknown group.
    std::wstring text;
    WithGroupBinder(copy, *found, [&](SettingGroupBinder& binder, const DescriptorList& list) {
        if (const SettingDescriptorRef d = FindDescriptor(list, item)) {
            text = binder.GetValueText(item, *d);
        }
    });
    return text;
}

std::vector<TriggerSettingName> AllTriggerSettings() {
    std::vector<TriggerSettingName> names;
    // Only there because ActionsOf and WithGroupBinder need a record to point into; the names come
    // from the descriptor lists and do not depend on its values.
    TriggerConfiguration scratch = DefaultTriggerConfiguration();
    for (const Group& group : kGroups) {
        const auto add = [&](const DescriptorList& list) {
            for (const SettingDescriptorRef& d : list.Entries()) {
                names.push_back({group.section, group.name, d->GetName()});
            }
        };
        // The action items come before the group's own and are repeated for each group that has an
        // actions byte, so they appear under 14 of the 16 groups.
        if (ActionsOf(scratch, group) != nullptr) {
            add(GetDescriptorCatalogue().Actions);
        }
        WithGroupBinder(scratch, group,
                        [&](SettingGroupBinder&, const DescriptorList& list) { add(list); });
    }
    return names;
}
