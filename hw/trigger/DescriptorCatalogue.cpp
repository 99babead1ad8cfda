/*
 * Builds the table of editable trigger items: for each group, the item names with the choices,
 * number range or pattern size that their values may take. Three small helpers create the shared
 * descriptors, the constructor fills the lists with them, and a single accessor hands out one
 * common instance. Binders receive a descriptor along with the item name and take limits and
 * choice texts from it, so the kind of descriptor given here has to suit the binder that handles
 * the name.
 */
#include "hw/trigger/DescriptorCatalogue.h"

#include "hw/trigger/ChoiceDescriptor.h"
#include "hw/trigger/ChoiceTables.h"
#include "hw/trigger/PatternDescriptor.h"
#include "hw/trigger/RangeDescriptor.h"

#include <memory>

namespace {

// The descriptor keeps the bare pointers, so name, table and help must live as long as it does;
// literals and the constant tables have static storage and do. The argument order differs between
// the three helpers: here the table comes before the help.
SettingDescriptorRef Choice(const wchar_t* name, const ChoiceEntry* choices, const wchar_t* help) {
    return std::make_shared<const ChoiceDescriptor>(name, choices, help);
}

// The count is one more than the largest number allowed, so 128 stands for 0 to 127. It has to fit
// the record field behind the item: 2048 matches the 11-bit frame number and data size, and 65536
// matches the 16-bit counter match value.
SettingDescriptorRef Range(const wchar_t* name, const wchar_t* help, std::int32_t count) {
    return std::make_shared<const RangeDescriptor>(name, help, count);
}

// The size counts value bytes, each paired with a mask byte. The data packet binder checks only
// the descriptor's type and uses its own constant of 16, so a new size here must be matched there.
SettingDescriptorRef Pattern(const wchar_t* name, std::int32_t size, const wchar_t* help) {
    return std::make_shared<const PatternDescriptor>(name, size, help);
}

// Shared by the CRC items of the frame, split, token and data lists.
constexpr const wchar_t* kCrcHelp = L"Specifies if matches all packets, or erroneous packets only.";

} // namespace

// Names are keys that binders compare with their own texts, in places with exact case, so renaming
// an item here means renaming it in its binder too. A name needs to be unique only within its
// list, since a lookup searches one list: CRC occurs in four, and Mode occurs in two with
// different choice tables. No list depends on another, and the choice tables are compile-time
// constants, so a catalogue built during static initialization would find them ready.
DescriptorCatalogue::DescriptorCatalogue()
    : Actions{
          Choice(L"Recording control", RecordingControlChoices,
                 L"Controls the recording process when the criteria matches."),
          Choice(L"Trigger out", YesNoChoices,
                 L"Generate an event on the Trigger BNC connector if the criteria matches."),
          Choice(L"Restart counter 0", YesNoChoices,
                 L"Restart the counter 0 if the criteria matches."),
          Choice(L"Restart counter 1", YesNoChoices,
                 L"Restart the counter 1 if the criteria matches."),
      },
      PacketErrors{
          Choice(L"PID Error", MatchChoices, L"Matches when a PID errors occurs."),
          Choice(L"Low Level Error", MatchChoices, L"Matches when a Low Level Error occurs."),
      },
      FramePackets{
          Range(L"Frame Number", L"Specifies the Frame Number criteria.", 2048),
          Choice(L"CRC", CrcChoices, kCrcHelp),
      },
      SplitPackets{
          Choice(L"Split Type", BitMatchChoices, L"Specifies the Split transaction type criteria."),
          Range(L"Hub Address", L"Specifies the hub address criteria.", 128),
          Range(L"Hub Port", L"Specifies the hub port citeria.", 128),
          Choice(L"Endpoint Type", EndpointTypeChoices, L"Specifies the endpoint type criteria."),
          Choice(L"S", BitMatchChoices, L"Specifies the S field criteria."),
          Choice(L"E", BitMatchChoices, L"Specifies the E field criteria."),
          Choice(L"CRC", CrcChoices, kCrcHelp),
      },
      TokenPackets{
          Choice(L"Token IN PID", MatchChoices, L"Specifies if matches IN packets."),
          Choice(L"Token OUT PID", MatchChoices, L"Specifies if matches OUT packets."),
          Choice(L"Token SETUP PID", MatchChoices, L"Specifies if matches SETUP packets."),
          Choice(L"Token PING PID", MatchChoices, L"Specifies if matches PING packets."),
          Range(L"Device Address", L"Specifies the device address criteria.", 128),
          Range(L"Endpoint Number", L"Specifies the endpoint number criteria.", 16),
          Choice(L"CRC", CrcChoices, kCrcHelp),
      },
      DataPackets{
          Choice(L"Data DATA0 PID", MatchChoices, L"Specifies if matches DATA0 packets."),
          Choice(L"Data DATA1 PID", MatchChoices, L"Specifies if matches DATA1 packets."),
          Choice(L"Data DATA2 PID", MatchChoices, L"Specifies if matches DATA2 packets."),
          Choice(L"Data MDATA PID", MatchChoices, L"Specifies if matches MDATA packets."),
          Range(L"Data Size", L"Specifies the data size criteria.", 2048),
          Pattern(L"Data Pattern", 16, L"Specifies the data pattern criteria."),
          Choice(L"CRC", CrcChoices, kCrcHelp),
      },
      HandshakePackets{
          Choice(L"Handshake ACK PID", MatchChoices, L"Specifies if matches ACK packets."),
          Choice(L"Handshake NAK PID", MatchChoices, L"Specifies if matches NAK packets."),
          Choice(L"Handshake STALL PID", MatchChoices, L"Specifies if matches STALL packets."),
          Choice(L"Handshake NYET PID", MatchChoices, L"Specifies if matches NYET packets."),
          Choice(L"Handshake ERR PID", MatchChoices, L"Specifies if matches ERR packets."),
      },
      BusConditions{
          Choice(L"Start Reset", MatchChoices, L"Specifies if matches Start Reset bus conditions."),
          Choice(L"Stop Reset", MatchChoices, L"Specifies if matches Stop Reset bus conditions."),
          Choice(L"Start Suspend", MatchChoices,
                 L"Specifies if matches Start Suspend bus conditions."),
          Choice(L"Stop Suspend", MatchChoices,
                 L"Specifies if matches Stop Suspend bus conditions."),
          Choice(L"Keep Alive", MatchChoices, L"Specifies if matches Keep Alive bus conditions."),
          Choice(L"High Speed Handshake Success", MatchChoices,
                 L"Specifies if matches High Speed Handshake Success bus conditions."),
          Choice(L"High Speed Handshake Failure", MatchChoices,
                 L"Specifies if matches High Speed Handshake Failure bus conditions."),
          Choice(L"Power On", MatchChoices, L"Specifies if matches Power On bus conditions."),
          Choice(L"Power Off", MatchChoices, L"Specifies if matches Power Off bus conditions."),
          Choice(L"Single Ended One", MatchChoices,
                 L"Specifies if matches Single Ended One (SE1) bus conditions."),
      },
      TriggerConditions{
          Choice(L"Rising Edge", MatchChoices,
                 L"Specifies if matches Rising Edge trigger conditions."),
          Choice(L"Falling Edge", MatchChoices,
                 L"Specifies if matches Falling Edge trigger conditions."),
          Choice(L"Mode", InputModeChoices, L"Specifies the Input trigger mode."),
      },
      Counter{
          Choice(L"Event", EventMaskChoices, L"Specifies the event to count."),
          Range(L"Counter Match Value",
                L"Specifies the number of times to count the event before to generate the "
                L"specified action. The range is 0 to 65535.",
                65536),
      },
      Sequencer{
          Choice(L"1st event", EventChoices, L"Specifies the first event of the sequence."),
          Choice(L"2nd event", EventChoices, L"Specifies the second event of the sequence."),
          Choice(L"3rd event", EventChoices, L"Specifies the third event of the sequence."),
          Choice(L"4st event", EventChoices, L"Specifies the fourth event of the sequence."),
      },
      TriggerConnector{
          Choice(L"Output Enable", YesNoChoices, L"Specifies the direction of the BNC connector."),
          Choice(L"Polarity", PolarityChoices,
                 L"Specifies the polarity of the Output trigger signal."),
          Choice(L"Mode", OutputModeChoices, L"Specifies the mode of the Output trigger signal."),
      },
      Recording{
          Choice(L"Initial Recording State", InitialStateChoices,
                 L"Specifies the initial recording state. If the initial recording state is "
                 L"disabled, the recording will not start until a Start Recording action is "
                 L"fired."),
      } {}

// Returns the same object on every call, so the reference and the descriptors in it stay valid
// until static objects are destroyed at program exit.
const DescriptorCatalogue& GetDescriptorCatalogue() {
    // The language runs this initialization once even when threads make the first call together;
    // if building throws, the next call tries again.
    static const DescriptorCatalogue catalogue;
    return catalogue;
}
