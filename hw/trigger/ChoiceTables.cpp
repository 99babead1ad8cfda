/*
 * Defines the rows that turn stored trigger values into texts and back. Lookups scan from the top,
 * and the first row has a second role: its text also stands for a value that has no row. The
 * header must stay included, because its extern declarations give these constexpr arrays external
 * linkage; without them each array would be private to this file.
 */
#include "hw/trigger/ChoiceTables.h"

// Comparison parsing takes the first text that its input starts with, so no text here may begin
// with an earlier one.
constexpr ChoiceEntry ComparisonChoices[] = {
    {0, L"Not Used"},  {1, L"Equal to"},     {2, L"Not Equal to"},
    {5, L"Less than"}, {3, L"Greater than"}, {0, nullptr},
};

constexpr ChoiceEntry YesNoChoices[] = {{0, L"No"}, {1, L"Yes"}, {0, nullptr}};

constexpr ChoiceEntry MatchChoices[] = {{0, L"Don't Care"}, {1, L"Match"}, {0, nullptr}};

constexpr ChoiceEntry RecordingControlChoices[] = {
    {0, L"No Action"}, {1, L"Start Recording"}, {2, L"Stop Recording"}, {3, L"Toggle Recording"},
    {0, nullptr},
};

constexpr ChoiceEntry BitMatchChoices[] = {
    {0, L"Don't Care"}, {2, L"Match if 1"}, {1, L"Match if 0"}, {0, nullptr}};

constexpr ChoiceEntry CrcChoices[] = {
    {0, L"Don't Care"}, {1, L"Match if Valid"}, {2, L"Match if Invalid"}, {0, nullptr}};

// None needs a value other than 0, which is the packet error event. As the first row it is also
// the text shown for 14, which has no row.
constexpr ChoiceEntry EventChoices[] = {
    {15, L"None"},
    {0, L"Packet Error Event"},
    {1, L"Frame Packet Event"},
    {2, L"Split Packet Event"},
    {3, L"Token Packet Event"},
    {4, L"Data Packet Event"},
    {5, L"Handshake Packet Event"},
    {6, L"Bus condition Event"},
    {7, L"Input Trigger Event"},
    {8, L"Counter 0 Event"},
    {9, L"Counter 1 Event"},
    {10, L"Sequencer 0 Event"},
    {11, L"Sequencer 1 Event"},
    {12, L"Sequencer 2 Event"},
    {13, L"Sequencer 3 Event"},
    {0, nullptr},
};

// Each event has the bit numbered by its EventChoices value: Counter 0 Event is 8 there and 1 << 8
// = 256 here. Counter masks combine these rows by OR.
constexpr ChoiceEntry EventMaskChoices[] = {
    {0, L"None"},
    {1, L"Packet Error Event"},
    {2, L"Frame Packet Event"},
    {4, L"Split Packet Event"},
    {8, L"Token Packet Event"},
    {16, L"Data Packet Event"},
    {32, L"Handshake Packet Event"},
    {64, L"Bus condition Event"},
    {128, L"Input Trigger Event"},
    {256, L"Counter 0 Event"},
    {512, L"Counter 1 Event"},
    {1024, L"Sequencer 0 Event"},
    {2048, L"Sequencer 1 Event"},
    {4096, L"Sequencer 2 Event"},
    {8192, L"Sequencer 3 Event"},
    {0, nullptr},
};

constexpr ChoiceEntry EndpointTypeChoices[] = {
    {0, L"Don't Care"},         {1, L"Match if Control"},     {2, L"Match if Bulk"},
    {3, L"Match if Interrupt"}, {4, L"Match if Isochronous"}, {0, nullptr},
};

constexpr ChoiceEntry InputModeChoices[] = {{0, L"Normal"}, {1, L"Single Shot"}, {0, nullptr}};

constexpr ChoiceEntry OutputModeChoices[] = {{0, L"Pulse"}, {1, L"Toggle"}, {0, nullptr}};

constexpr ChoiceEntry PolarityChoices[] = {{1, L"Active High"}, {0, L"Active Low"}, {0, nullptr}};

constexpr ChoiceEntry InitialStateChoices[] = {{0, L"Enabled"}, {1, L"Disabled"}, {0, nullptr}};
