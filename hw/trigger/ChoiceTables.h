// The constant choice tables of the trigger items, rows in lookup order, each ended by a row
// with a null text. ComparisonChoices serves the comparison texts; EventMaskChoices is also
// read directly by the sequencer binder.
#pragma once

#include "hw/trigger/ChoiceEntry.h"

extern const ChoiceEntry ComparisonChoices[];
extern const ChoiceEntry YesNoChoices[];
extern const ChoiceEntry MatchChoices[];
extern const ChoiceEntry RecordingControlChoices[];
extern const ChoiceEntry BitMatchChoices[];
extern const ChoiceEntry CrcChoices[];
extern const ChoiceEntry EventChoices[];
extern const ChoiceEntry EventMaskChoices[];
extern const ChoiceEntry EndpointTypeChoices[];
extern const ChoiceEntry InputModeChoices[];
extern const ChoiceEntry OutputModeChoices[];
extern const ChoiceEntry PolarityChoices[];
extern const ChoiceEntry InitialStateChoices[];
