/*
 * Turns an event item into two pieces of the record: a bit in the sequencer's mask and a nibble of
 * its sequence word. SetValue updates both in place, while GetValueText rebuilds the text from the
 * nibble alone, so the mask has no influence on what is shown.
 */
#include "hw/trigger/SequencerBinder.h"

#include "hw/trigger/ChoiceTables.h"

namespace {

constexpr std::wstring_view kEventItems[] = {L"1st event", L"2nd event", L"3rd event",
                                             L"4st event"};

// The nibble of the sequence word that holds the named event, or -1.
int EventPosition(std::wstring_view itemName) {
    for (int position = 0; position < 4; ++position) {
        if (itemName == kEventItems[position]) {
            return position;
        }
    }
    return -1;
}

} // namespace

void SequencerBinder::SetValue(std::wstring_view itemName, std::wstring_view valueText,
                               const SettingDescriptor& descriptor) {
    // Every event the sequence names joins the sequencer's mask, whatever the item's name.
    const auto bit = static_cast<std::uint16_t>(FindChoiceValue(EventMaskChoices, valueText));
    // OR-ing keeps the bits that earlier items added, so the order of the items does not matter to
    // the mask.
    WriteWord(mask_, static_cast<std::uint16_t>(ReadWord(mask_) | bit));

    const int position = EventPosition(itemName);
    std::int32_t event = 0;
    if (position >= 0 && ChoiceValue(descriptor, valueText, event)) {
        // For "3rd event" the position is 2, so the event number lands in bits 8-11 of the word.
        WordBits(0, 4 * position, 4).Assign(word_, static_cast<std::uint32_t>(event));
    }
}

std::wstring SequencerBinder::GetValueText(std::wstring_view itemName,
                                           const SettingDescriptor& descriptor) const {
    const int position = EventPosition(itemName);
    if (position < 0) {
        return {};
    }
    return ChoiceValueText(descriptor,
                           static_cast<std::int32_t>(WordBits(0, 4 * position, 4).Read(word_)));
}
